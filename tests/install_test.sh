#!/usr/bin/env bash
# cmake --install puts jex, jexw with its desktop entry and icon, the help pages and the
# manual page under a prefix; the installed program finds its help there, with neither the
# source nor the build tree, and still when the installed tree is moved elsewhere.
set -euo pipefail
cmake="$1"; build="$2"
top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT
prefix="$top/prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$top/install.log"

for f in bin/jex share/jex7/help/index.html share/jex7/help/jex7help.css \
         share/jex7/help/source/referencemanual.html share/jex7/help/source/jex7Tutorial.html \
         share/man/man1/jex.1 bin/jexw share/applications/jexw.desktop \
         share/icons/hicolor/scalable/apps/jexw.svg; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/jex" ]
# The windowed program: in the desktop's application menu by its entry and icon; it tells its
# version without a display.
[ -x "$prefix/bin/jexw" ]
grep -q '^Exec=jexw' "$prefix/share/applications/jexw.desktop"
grep -q '^Icon=jexw$' "$prefix/share/applications/jexw.desktop"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/jexw.desktop"
fi
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/jexw" --version)" = \
  "$("$prefix/bin/jex" --version)" ]
# One section a heading: two EXIT STATUS sections that disagree once stood there.
dups="$(grep '^\.SH ' "$prefix/share/man/man1/jex.1" | sort | uniq -d)"
[ -z "$dups" ] || { echo "the manual page has a section twice: $dups" >&2; exit 1; }
if command -v groff > /dev/null; then
  warnings="$(groff -man -ww -z "$prefix/share/man/man1/jex.1" 2>&1)"
  [ -z "$warnings" ] || { echo "the manual page: $warnings" >&2; exit 1; }
fi

# Run from a folder of its own, as a user would, with help, help r and a menu page.
check() {
  local jex="$1" work="$top/work$2"
  mkdir -p "$work"
  printf 'help\nhelp r\n::Help/Tutorial\n' | (cd "$work" && JEX_HOME="$work" JEX_ANSWERS=ok,Save "$jex" > out 2> err)
  grep -q '^Jex7 help$' "$work/out" || { echo "help did not show the contents page" >&2; cat "$work/out" >&2; exit 1; }
  grep -q '^Shortest form: r for regress.$' "$work/out" || { echo "help r did not show its entry" >&2; exit 1; }
  grep -q '^A first session with Jex7$' "$work/out" || { echo "the tutorial was not shown" >&2; exit 1; }
  if grep -q 'help file' "$work/err"; then echo "the help file was not found:" >&2; cat "$work/err" >&2; exit 1; fi
}
check "$prefix/bin/jex" 1
mv "$prefix" "$top/moved"
check "$top/moved/bin/jex" 2
echo "installed and found its help"
