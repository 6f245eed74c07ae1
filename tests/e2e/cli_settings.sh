# qelvora-cli settings / --version / usage errors on a copy of the staged tree.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"

printf 'app_mode=server\nlow_batch_size=5000\nbackend_version=9.9-test\n' > "$tree/app/core/.env"
out=$("$cli" settings 2>"$tree/stderr.txt")
grep -q "low_batch_size=300 " <<<"$out" || fail "forced low_batch_size: $out"
grep -q "app_mode='standalone'" <<<"$out" || fail "forced app_mode"
grep -q "backend_version='9.9-test'" <<<"$out" || fail ".env value not read"
grep -qi "password" <<<"$out" && fail "listing shows a password key"
grep -q "harbor" <<<"$out" && fail "listing shows a salt"
# The listing is exactly the one of the first log record.
grep -qF "base_dir: $tree, settings: $out" "$tree/stderr.txt" || fail "first record differs: $(head -c 300 "$tree/stderr.txt")"
ls "$tree/logs/"tavmor_qelvora_*.log >/dev/null || fail "no daily log file"
grep -qF "settings: $out" "$tree"/logs/tavmor_qelvora_*.log || fail "log file lacks the first record"

[ "$("$cli" --version 2>/dev/null)" = "9.9-test" ] || fail "--version"

set +e
"$cli" no-such-command >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown command must exit 2"
"$cli" settings --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad option must exit 2"
err=$(PORT=80a "$cli" settings 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 2 ] || fail "bad setting must exit 2, got $rc"
grep -q "^发生了错误 - 设置项 port 的值 '80a'" <<<"$err" || fail "bad setting message: $err"
echo "cli settings: ok"
