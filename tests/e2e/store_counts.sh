# The staged tree holds a database built from the demo dictionaries; counts, preview and deletes run on a copy.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
[ -f "$tree/app/cs_app/db/evaluation.db" ] || fail "no staged database"

out=$("$cli" counts 2>/dev/null) || fail "counts exited with $?"
[ "$out" = $'共0条\n共0条' ] || fail "counts printed: $out"

header=$("$cli" preview staff 2>/dev/null | head -1)
[ "$(printf '%s' "$header" | cut -f1)" = "医疗机构名称" ] || fail "staff preview header: $header"
[ "$("$cli" preview records 2>/dev/null | wc -l)" = 1 ] || fail "records preview is not just its header"

[ "$("$cli" delete-records 2>/dev/null)" = "病案首页表已经删除" ] || fail "delete-records text"
[ "$("$cli" delete-staff 2>/dev/null)" = "人员信息表已经删除" ] || fail "delete-staff text"

# Without a database the start-up fails with the file named and a non-zero exit.
rm -f "$tree/app/cs_app/db/evaluation.db"*
if err=$("$cli" counts 2>&1 >/dev/null); then fail "counts succeeded without a database"; fi
[[ "$err" == *evaluation.db* ]] || fail "missing database message: $err"

# build-db refuses to overwrite, and builds a working database from the shipped dictionaries.
db="$tree/app/cs_app/db/evaluation.db"
"$cli" build-db --dictionaries "$QELVORA_SOURCE_DIR/resources/dictionaries" --out "$db" >/dev/null 2>&1 || fail "build-db"
if "$cli" build-db --dictionaries "$QELVORA_SOURCE_DIR/resources/dictionaries" --out "$db" >/dev/null 2>&1; then
  fail "build-db overwrote without --force"
fi
[ "$("$cli" counts 2>/dev/null)" = $'共0条\n共0条' ] || fail "counts on the rebuilt database"
echo OK
