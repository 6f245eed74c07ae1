# The packages of the staged tree, as scripts/package makes them from this build without building again:
# the .deb unpacked into a scratch root runs through its launchers on a fresh user data folder (the database
# copied once and kept afterwards, nothing written below /opt, a changed schema reported), lintian finds no
# error in it, and the portable archive runs from wherever it is unpacked.
source "$(dirname "$0")/lib.bash"
build=$(dirname "$QELVORA_STAGE_DIR")
work=$(mktemp -d "${QELVORA_TEST_TMP:-/tmp}/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
QELVORA_PACKAGE_BUILD=$build QELVORA_PACKAGE_SKIP_BUILD=1 QELVORA_PACKAGE_LINT=0 \
  "$QELVORA_SOURCE_DIR/scripts/package" "$work/out" >/dev/null || fail "scripts/package"
deb=$(echo "$work"/out/qelvora_*.deb)
tgz=$(echo "$work"/out/qelvora-*.tar.gz)
[ -f "$deb" ] && [ -f "$tgz" ] || fail "packages: $(ls "$work/out")"
# lintian takes a while; it runs beside the checks below.
lint=
if command -v lintian >/dev/null; then lintian "$deb" >"$work/lintian.txt" 2>&1 & lint=$!; fi

version=$(dpkg-deb -f "$deb" Version)
expected="Qelvora $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsqlite3-0 libzip4 libxlsxwriter4; do
  [[ "$depends" == *"$library "* || "$depends" == *"$library," ]] || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
for file in opt/qelvora/bin/qelvora-cli opt/qelvora/app/cs_app/db/evaluation.db opt/qelvora/app/core/.env \
            usr/bin/qelvora-cli usr/share/doc/qelvora/copyright; do
  [ -f "$root/$file" ] || fail "the .deb lacks $file"
done
if [ -f "$root/opt/qelvora/bin/qelvora" ]; then
  for file in usr/bin/qelvora usr/share/applications/qelvora.desktop usr/share/icons/hicolor/256x256/apps/qelvora.png; do
    [ -f "$root/$file" ] || fail "the .deb lacks $file"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/qelvora.desktop" || fail "desktop entry"
  fi
fi

# A user who never ran the program: only HOME, no XDG_DATA_HOME.
home=$work/home
mkdir -p "$home"
user() { env -u XDG_DATA_HOME -u QELVORA_BASE_DIR HOME="$home" "$@"; }
data=$home/.local/share/qelvora
db=$data/app/cs_app/db/evaluation.db
touch "$work/installed"
printed=$(cd / && user "$root/usr/bin/qelvora-cli" --version 2>/dev/null) || fail "installed --version"
[ "$printed" = "$expected" ] || fail "--version printed '$printed', not '$expected'"
# The program switches the copy to WAL at its first opening, so the copy is compared by its contents.
dictionary() { sqlite3 -readonly "$1" "SELECT count(*), group_concat(value) FROM dim_title"; }
[ -f "$db" ] && [ "$(dictionary "$db")" = "$(dictionary "$root/opt/qelvora/app/cs_app/db/evaluation.db")" ] ||
  fail "first start did not copy the database"
[ "$(user "$root/usr/bin/qelvora-cli" counts 2>/dev/null)" = $'共0条\n共0条' ] || fail "counts on the copy"
printed=$(user "$root/usr/bin/qelvora-cli" import-staff "$root/opt/qelvora/app/resources/demo/申报人员信息示范数据.xlsx" \
  2>/dev/null) || fail "import-staff"
[ "$printed" = "已插入41条人员信息" ] || fail "import-staff printed: $printed"
# The next start keeps the user's database.
[ "$(user "$root/usr/bin/qelvora-cli" counts 2>/dev/null)" = $'共0条\n共41条' ] || fail "second start replaced the database"
ls "$data"/logs/tavmor_qelvora_*.log >/dev/null 2>&1 || fail "no log file in the user data folder"
written=$(find "$root/opt" -newer "$work/installed")
[ -z "$written" ] || fail "written below /opt: $written"
if [ -f "$root/usr/bin/qelvora" ]; then
  # The window launcher without a display falls back to qelvora-cli.
  printed=$(user env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/qelvora" --version 2>/dev/null) ||
    fail "qelvora without a display"
  [ "$printed" = "$expected" ] || fail "qelvora --version without a display printed '$printed'"
fi

# A newer package whose schema changed: the launcher says so and the old database stays.
echo "-- changed" >>"$root/opt/qelvora/app/resources/schema.sql"
printed=$(user "$root/usr/bin/qelvora-cli" counts 2>"$work/err") || fail "counts after the schema change"
[ "$printed" = $'共0条\n共41条' ] || fail "the database was not kept after a schema change: $printed"
grep -q "$db 未被覆盖" "$work/err" || fail "no word of the changed schema: $(cat "$work/err")"

# XDG_DATA_HOME, when set, holds the data folder.
env -u QELVORA_BASE_DIR HOME="$home" XDG_DATA_HOME="$work/xdg" "$root/usr/bin/qelvora-cli" --version >/dev/null 2>&1 ||
  fail "--version with XDG_DATA_HOME"
[ -f "$work/xdg/qelvora/app/cs_app/db/evaluation.db" ] || fail "XDG_DATA_HOME not used"

# The portable archive: one folder with the staged tree and nothing of the .deb's.
top=$(tar -tzf "$tgz" | cut -d/ -f1 | sort -u)
[ "$top" = "$(basename "$tgz" .tar.gz)" ] || fail "archive folders: $top"
! tar -tzf "$tgz" | grep -qE '^[^/]+/(usr|opt|logs)/' || fail "archive holds files of the .deb or logs"
mkdir "$work/portable"
tar -xzf "$tgz" -C "$work/portable"
cli=$work/portable/$top/bin/qelvora-cli
printed=$(cd / && env -u QELVORA_BASE_DIR "$cli" --version 2>/dev/null) || fail "portable --version"
[ "$printed" = "$expected" ] || fail "portable --version printed '$printed'"
[ "$(cd / && env -u QELVORA_BASE_DIR "$cli" counts 2>/dev/null)" = $'共0条\n共0条' ] || fail "portable counts"

if [ -n "$lint" ]; then
  wait "$lint" || true
  grep -E '^[EW]: ' "$work/lintian.txt" >&2 || true
  ! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"
fi
echo OK
