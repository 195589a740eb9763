#!/usr/bin/env bash
# jexw under a real X server with a window manager (Xvfb and openbox), three sessions in a row
# on the same settings file: each time the main window and the graph window stand with their
# outer frames exactly where the settings file put them (and the file is written back with the
# same places, so nothing drifts from one session to the next, also when the main window ends
# maximised), the keyboard is in the command box after start-up and after a graph, and commands
# typed there run without a click. Then a session without a settings file: an editor window of
# its own beside the main window, its keys (F9, Ctrl+O's file dialog giving the keyboard back,
# Ctrl+F into the find dialog's field, Ctrl+W with its question), a graph drawn over its whole
# window, and the look window of a bank at its own place on the screen, where Enter in Find
# finds the word typed; the series grid's, the annotation editor's and the grid of Vam data's
# dialogs and boxes giving the keyboard back; the annotation editor's keys without a click.
# Then on displays of 1024 x 768 and 1920 x 1080 the first run of fresh sessions on each road
# that ends a run in an editor, the pause box of an editor's run, the graph windows after it,
# and a graph window closed while maximised (see their section below).
#
# With JEXW_SNAPSHOTS set (a folder) a fourth session on the default places (no settings
# file) takes the picture of the screen there, jexw-desktop.png, with SCREEN_PICTURE_BINARY.
#
# With JEX_BINARY set (the console program), a console run on a fresh home comes first, and
# jexw after it opens on the default place of this screen under its caption "Jex 7.415".
#
# Usage: real_x_test.sh JEXW_BINARY [SCREEN_PICTURE_BINARY]
# Exit 77 (skipped) when Xvfb, openbox or xdotool is not installed (a failure when
# JEXW_REAL_X_REQUIRED is set). Every wait is for a condition, bounded in time.
set -u

jexw=$1
picture=${2:-}
for tool in Xvfb openbox xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    # CI installs them (.ci/deps) and asks that the test run.
    if [ -n "${JEXW_REAL_X_REQUIRED:-}" ]; then
      echo "FAIL: $tool is not installed"
      exit 1
    fi
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

# Under the sanitizers: what the desktop's own libraries keep to the end is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/desktop-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d /tmp/jexw-real-x.XXXXXX)
xvfb_pid="" wm_pid="" jexw_pid=""
cleanup() {
  # (jexw held by heldtitledoubleclick goes on first, so that it can end.)
  [ -n "$jexw_pid" ] && kill -CONT "$jexw_pid" 2>/dev/null
  for pid in $jexw_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null; done
  for pid in $jexw_pid $wm_pid $xvfb_pid; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/jexw.err" ] && sed 's/^/  jexw: /' "$work/jexw.err" | tail -20
  exit 1
}

# Waits until a command succeeds: every 20 ms, at most the given seconds.
waitfor() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.02
  done
}

# A display of our own: Xvfb takes a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
waitfor 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -n1 "$work/display")"
wmready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# The window manager, started again (up to three times) when it does not come up: on a loaded
# machine it has been seen to give up on a display that was not yet taking clients.
startwm() {
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.out" 2>&1 &
    wm_pid=$!
    waitfor 15 wmready && return 0
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    wm_pid=""
  done
  return 1
}
startwm || fail "openbox did not start: $(cat "$work/openbox.out")"

# Whether window $1 stands above window $2 on the screen (later in the window manager's list
# of its windows from bottom to top).
stackedabove() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local a b i=0 w
  for w in $order; do
    i=$((i + 1))
    [ $((w)) -eq $(($1)) ] && a=$i
    [ $((w)) -eq $(($2)) ] && b=$i
  done
  [ -n "${a:-}" ] && [ -n "${b:-}" ] && [ "$a" -gt "$b" ]
}
maximised() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_VERT; }
# A double click on the middle of a window's title bar (the window manager maximises it).
maximisebytitle() { clickon "$1" titlebar --repeat 2 --delay 80 1; }
# A double click on a window's title bar while jexw is held (stopped, as a loaded machine may
# leave it for a moment): the window manager maximises or restores the window and frames it so
# before jexw has read the events of the click. jexw goes on once the condition given holds (at
# most 10 s); the status is the condition's.
heldtitledoubleclick() {
  local id=$1 status
  shift
  kill -STOP "$jexw_pid"
  maximisebytitle "$id"
  waitfor 10 "$@"
  status=$?
  kill -CONT "$jexw_pid"
  return $status
}
# The window manager's frame around a window (left, right, top, bottom); whether a window is
# back from maximised within that frame.
extentsof() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //'; }
restoredwithin() { ! maximised "$1" && [ "$(extentsof "$1")" = "$2" ]; }
# A window's own place and size on the screen and the window manager's frame around it
# ("x y width height left right top bottom"), once it is mapped (which a window the window
# manager frames is only in its frame) and framed; nothing before.
geometryof() {
  local x y w h l r t b
  read -r x y w h < <(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^  Width/ {w=$NF} /^  Height/ {h=$NF} /Map State: IsViewable/ {m=1} END {if (m) print x, y, w, h}') || return 1
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,) || return 1
  echo "$x $y $w $h $l $r $t $b"
}
# The outer frame of a window: its own place and size with the window manager's frame.
frameof() {
  local x y w h l r t b
  read -r x y w h l r t b < <(geometryof "$1") || return 1
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
framedat() { [ "$(frameof "$1" 2>/dev/null)" = "$2" ]; }
# Whether nothing stands over the point (x, y) of the screen above window $1: no window after
# it in the window manager's stacking from bottom to top has its outer frame there ($covering
# is the window that does).
uncoveredat() {
  local id=$1 x=$2 y=$3 w seen="" fx fy fw fh
  covering=""
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    if [ -n "$seen" ] && read -r fx fy fw fh < <(frameof "$w"); then
      [ "$x" -lt "$fx" ] || [ "$x" -ge $((fx + fw)) ] || [ "$y" -lt "$fy" ] || [ "$y" -ge $((fy + fh)) ] || {
        covering=$w
        return 1
      }
    fi
    [ $((w)) -eq $(($id)) ] && seen=1
  done
  [ -n "$seen" ]
}
# The points of a window that the tests click, once the window is mapped and framed: the
# middle of its title bar; its close box, the last button at the right end of the title bar
# (a square as high as it); ($insidex, $insidey) of its own area. Each sets $pointx and $pointy.
titlebar() {
  local x y w t
  read -r x y w _ _ _ t _ < <(geometryof "$1") || return 1
  pointx=$((x + w / 2)) pointy=$((y - t / 2))
}
closebox() {
  local x y w r t
  read -r x y w _ _ r t _ < <(geometryof "$1") || return 1
  pointx=$((x + w + r - t / 2 - 1)) pointy=$((y - t / 2))
}
inside() {
  local x y
  read -r x y _ < <(geometryof "$1") || return 1
  pointx=$((x + insidex)) pointy=$((y + insidey))
}
# Whether the point (x, y) is on the screen.
onscreen() {
  local width height
  read -r width height < <(xdotool getdisplaygeometry)
  [ "$1" -ge 0 ] && [ "$1" -lt "$width" ] && [ "$2" -ge 0 ] && [ "$2" -lt "$height" ]
}
# Clicks (the arguments of xdotool's click) on that point of window $1 ($2 names it), once
# nothing stands over it (the window manager may not have raised the window yet); a point
# beyond the screen's edge is no point to click.
clickon() {
  local id=$1 point=$2
  shift 2
  waitfor 10 eval 'covering=""; "$point" "$id" && onscreen "$pointx" "$pointy" && uncoveredat "$id" "$pointx" "$pointy"' ||
    fail "no click on the $point of \"$(xdotool getwindowname "$id" 2>/dev/null)\" (its frame $(frameof "$id"))${covering:+: \"$(xdotool getwindowname "$covering" 2>/dev/null)\" ($(frameof "$covering")) stands over it}"
  xdotool mousemove "$pointx" "$pointy" click "$@"
}
# The time of the last key or button press that jexw has read in a window: the toolkit gives
# the window's _NET_WM_USER_TIME that time as it reads each.
usertime() { xprop -id "$1" _NET_WM_USER_TIME 2>/dev/null | sed -n 's/.*= //p'; }
# A click at (x, y) of a window's own area, once nothing stands over that point; it returns
# once jexw has read the click (at most 10 s: a failure status when it has not).
clickinto() {
  local id=$1 before
  insidex=$2 insidey=$3
  before=$(usertime "$id")
  clickon "$id" inside 1
  waitfor 10 eval '[ "$(usertime "$id")" != "$before" ]'
}
# Milliseconds since the epoch; a sleep until such a moment (none when it has passed).
millis() { date +%s%3N; }
sleepuntil() {
  local left=$(($1 - $(millis)))
  [ $left -le 0 ] || sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
}
# The first visible window whose name begins so; whether there is one (a condition to wait
# for: waitfor runs it again each time, where a "$(...)" in its arguments is read only once).
windowcalled() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1; }
windowshown() { [ -n "$(windowcalled "$1")" ]; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# The window of that title has the keyboard: the window is looked for again at each try, so
# that a box shown again (or not shown yet) when the wait begins is waited for.
focusedcalled() { focused "$(windowcalled "$1")"; }
# A popup menu of jexw on the screen: a window of its own that the window manager does not
# frame (override-redirect).
menushown() {
  local w
  for w in $(xdotool search --onlyvisible --classname jexw 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: yes" && return 0
  done
  return 1
}
# Keys in turn where the keyboard is; a key after an Alt key is a menu's letter, sent once the
# menu is on the screen (at most 10 s, else a failure).
keysinturn() {
  local key menu=""
  for key in "$@"; do
    if [ -n "$menu" ]; then
      waitfor 10 menushown || return 1
    fi
    xdotool key "$key"
    case $key in alt+*) menu=1 ;; *) menu="" ;; esac
  done
}
# A line typed where the keyboard is, then Enter.
typeline() {
  xdotool type --delay 8 "$1"
  xdotool key Return
}
# quit typed into the command box; jexw ends, with status 0.
quitjexw() {
  typeline "quit"
  waitfor 20 eval '! kill -0 $jexw_pid 2>/dev/null' || fail "$1: quit did not end jexw"
  wait "$jexw_pid"
  local status=$?
  jexw_pid=""
  [ $status -eq 0 ] || fail "$1: jexw ended with status $status"
}
# jexw started on start.add (which touches "started" at its end), its main window found:
# $main is its window.
startjexw() {
  JEX_HOME="$work/home" "$jexw" start.add >"$work/jexw.out" 2>"$work/jexw.err" &
  jexw_pid=$!
  waitfor 30 test -f started || fail "$1: the start-up add file did not run"
  waitfor 10 windowshown "Jex 7.415" || fail "$1: no main window"
  main=$(windowcalled "Jex 7.415")
}
# Ctrl+F where the keyboard is: the find dialog takes the keyboard at (x, y) of the screen, and
# the word typed into its field is searched for with Enter.
findword() {
  local what=$1 x=$2 y=$3 word=$4 find fx fy
  xdotool key ctrl+f
  waitfor 10 windowshown "Find" || fail "$what: no find dialog"
  find=$(windowcalled "Find")
  waitfor 10 focused "$find" || fail "$what: the find dialog did not take the keyboard"
  read -r fx fy _ < <(frameof "$find")
  [ "$fx $fy" = "$x $y" ] || fail "$what: the find dialog stands at $fx $fy, not $x $y"
  xdotool type --delay 8 "$word"
  xdotool key Return
}
# A dialog asked for by a key in the window `back` (the keyboard there) and closed without
# opening anything (Escape, or Enter where its OK only sets options or prints): the dialog,
# of that title, takes the keyboard, and when it has closed the keyboard is back in `back`,
# which stands in front of the main window (unless it is the main window).
dialogcancelled() {
  local what=$1 back=$2 key=$3 title=$4 close=$5
  # shellcheck disable=SC2086
  keysinturn $key || fail "$what: $key showed no menu"
  waitfor 10 windowshown "$title" || fail "$what: $key showed no \"$title\""
  waitfor 10 focusedcalled "$title" || fail "$what: \"$title\" did not take the keyboard"
  xdotool key "$close"
  waitfor 10 eval '! windowshown "$title"' || fail "$what: $close did not close \"$title\""
  waitfor 10 focused "$back" ||
    fail "$what: the keyboard went to window $(xdotool getwindowfocus) after $close in \"$title\", not back"
  [ "$back" = "$main" ] || waitfor 10 stackedabove "$back" "$main" ||
    fail "$what: the main window stands in front after $close in \"$title\""
}
# Its rows for a window: "key|title|close" each.
dialogscancelled() {
  local what=$1 back=$2 key title close
  shift 2
  while [ $# -gt 0 ]; do
    IFS='|' read -r key title close <<<"$1"
    shift
    dialogcancelled "$what ($key, $close)" "$back" "$key" "$title" "$close"
  done
}
# The four values of a placement section of the settings file: left top width height.
placement() {
  awk -v s="[$1]" '$0 == s {on = 1; next} /^\[/ {on = 0}
                   on && /^Width=/ {w = substr($0, 7)} on && /^Height=/ {h = substr($0, 8)}
                   on && /^Top=/ {t = substr($0, 5)} on && /^Left=/ {l = substr($0, 6)}
                   END {print l, t, w, h}' "$work/home/JexReg.ini"
}

mkdir -p "$work/run" "$work/home"
cd "$work/run"
cat >jex.cfg <<'EOF'
Name of workspace; ws
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; .
Reserved for future use; x
Default regression limits; 1990 2000 2005
Default base year of workspace file; 1980
First month covered; 1
Default maximum number of observations per series in workspace; 60
Add file to run at startup; 
EOF
printf 'data a 1990 1 3 2 5 4 ;\ntitle Placed graph\ndos touch started\n' >start.add
# Places that no default gives: the main window at the left, the graph window right of it.
main_place="150 120 700 650"
graph_place="900 300 520 380"
cat >"$work/home/JexReg.ini" <<EOF
[Placement]
Width=700
Height=650
Top=120
Left=150
[Graph Placement]
Width=520
Height=380
Top=300
Left=900
EOF

for session in 1 2 3; do
  rm -f started typed
  startjexw "session $session"
  waitfor 10 framedat "$main" "$main_place" ||
    fail "session $session: main window's frame $(frameof "$main"), not $main_place"
  waitfor 10 focused "$main" || fail "session $session: the keyboard is not in the main window after start-up"

  typeline "graph a 1990 1994"
  waitfor 10 windowshown "Placed graph" || fail "session $session: no graph window"
  graph=$(windowcalled "Placed graph")
  waitfor 10 framedat "$graph" "$graph_place" ||
    fail "session $session: graph window's frame $(frameof "$graph"), not $graph_place"
  # The keyboard stayed in the command box: the next command runs without a click.
  waitfor 10 focused "$main" || fail "session $session: the keyboard went to window $(xdotool getwindowfocus)"
  typeline "dos touch typed"
  waitfor 10 test -f typed || fail "session $session: the command typed after the graph did not run"
  # In the later sessions the main window ends maximised (by the window manager: a double click
  # on its title bar): the placement kept is the one it had before, the same each time.
  if [ "$session" -gt 1 ]; then
    maximisebytitle "$main"
    waitfor 10 maximised "$main" || fail "session $session: a double click on its title bar did not maximise the main window"
    waitfor 10 focused "$main" || fail "session $session: the keyboard left the maximised main window"
  fi

  quitjexw "session $session"
  [ "$(placement Placement)" = "$main_place" ] ||
    fail "session $session: main window saved as $(placement Placement), not $main_place"
  [ "$(placement "Graph Placement")" = "$graph_place" ] ||
    fail "session $session: graph window saved as $(placement "Graph Placement"), not $graph_place"
  echo "session $session: main window $main_place, graph window $graph_place, command typed after the graph ran"
done
# A session on the default places (no settings file): an editor is a window of its own beside
# the main window (the right half of the work area at full height: the screen here, which has
# no panels), the keyboard in it; F9 runs its file with the keyboard staying there; a file
# dialog (Ctrl+O) gives the keyboard back to it when it closes; the keys typed after Ctrl+F
# reach "Find what" (the word in the text is found and selected, no "Sorry" box); Ctrl+W
# closes the window with its question; a graph is drawn over its whole window. Then the look
# window of a bank: a window of its own at its place, Enter in its Find finds the word typed.
rm -f "$work/home/JexReg.ini" started
printf '%s\n' "data gdp 1990 100 102.5 105.3 104.1 107 110.2 113 115.8 114.9 118 121.5 ;" \
  "wsb us" "data gdp 1990 100 102.5 105.3 ;" "data cons 1990 80 81 84 ;" "wsb ws" "bank us a" \
  "title Output" "vamcreate m.cfg m" "vam m b" "dvam b" "vtitle Flows grid" "dos touch started" >start.add
printf '%s\n' "US bank" "  gdp ; Gross domestic product" "  cons ; Personal consumption" >us.stb
printf '%s\n' "2000 2001" "m 2 2 0 s.ttl s.ttl" >m.cfg
printf '%s\n' "first" "second" >s.ttl
printf 'print gdp\ndos touch ran\n' >e.add
startjexw "editor session"
waitfor 10 framedat "$main" "0 0 800 1000" || fail "editor session: main window's frame $(frameof "$main")"
waitfor 10 focused "$main" || fail "editor session: the keyboard is not in the main window"
typeline "editor e.add"
waitfor 10 windowshown "$work/run/e.add" || fail "editor session: no editor window"
editor=$(windowcalled "$work/run/e.add")
[ "$editor" != "$main" ] || fail "editor session: the editor is no window of its own"
waitfor 10 framedat "$editor" "800 0 800 1000" ||
  fail "editor session: editor's frame $(frameof "$editor"), not 800 0 800 1000 (beside the main window)"
waitfor 10 focused "$editor" || fail "editor session: the keyboard did not go to the editor"
xdotool key F9
waitfor 10 test -f ran || fail "editor session: F9 did not run the file"
waitfor 10 focused "$editor" || fail "editor session: the keyboard left the editor after F9"
if [ -n "${JEXW_SNAPSHOTS:-}" ] && [ -n "$picture" ]; then
  mkdir -p "$JEXW_SNAPSHOTS"
  "$picture" "$JEXW_SNAPSHOTS/jexw-editor-beside.png"
fi
# A file dialog (the main window's) asked for by the editor, cancelled: the keyboard is back
# in the editor, not in the main window.
dialogscancelled "editor session: the editor" "$editor" "ctrl+o|Open|Escape"
# Find: its dialog at (100, 110) of the screen, the keys typed into its field.
findword "editor session: the editor's Find" 100 110 gdp
# The dialog closed, the word found stays selected in the text: typing replaces it.
xdotool key Escape
waitfor 10 eval '! windowshown "Find"' || fail "editor session: the find dialog did not close"
! windowshown "Sorry" || fail "editor session: \"Sorry, Not Found\" for a word in the text"
waitfor 10 focused "$editor" || fail "editor session: the keyboard did not come back to the editor"
xdotool type --delay 8 "cons"
# Ctrl+W: the question, answered Yes (Enter), saves and closes.
xdotool key ctrl+w
waitfor 10 windowshown "Save Query" || fail "editor session: Ctrl+W asked nothing"
waitfor 10 focusedcalled "Save Query" || fail "editor session: the question did not take the keyboard"
xdotool key Return
waitfor 10 eval '! windowshown "$work/run/e.add"' || fail "editor session: Ctrl+W did not close the editor"
[ "$(head -n1 e.add)" = "print cons" ] || fail "editor session: the file reads \"$(head -n1 e.add)\", not \"print cons\""
waitfor 10 focused "$main" || fail "editor session: the keyboard did not come back to the command box"
# A graph window draws the graph over its whole client area: ink in the right tenth of it.
typeline "graph gdp 1990 2000"
waitfor 10 windowshown "Output" || fail "editor session: no graph window"
graph=$(windowcalled "Output")
graphink() {
  local x y w h
  read -r x y w h _ < <(geometryof "$graph") || return 1
  [ "$w" -gt 100 ] && [ "$("$picture" --ink $((x + w - w / 10)) "$y" $((w / 10)) "$h")" -gt 50 ]
}
if [ -n "$picture" ]; then
  waitfor 10 graphink || fail "editor session: the right tenth of the graph window is blank"
fi
if [ -n "${JEXW_SNAPSHOTS:-}" ] && [ -n "$picture" ]; then
  mkdir -p "$JEXW_SNAPSHOTS"
  "$picture" "$JEXW_SNAPSHOTS/jexw-graph-stretched.png"
fi
# The look window: a window of its own at the top of the screen, right of the middle (its
# outer frame at 455/800 of the screen's width, 342/800 of it wide, 251/800 of it high); the
# keyboard stays in the command box.
waitfor 10 focused "$main" || fail "editor session: the keyboard left the command box for the graph window"
typeline "look a"
lookcalled() { xdotool search --onlyvisible --name 'us\.bnk$' 2>/dev/null | head -n1; }
waitfor 10 eval '[ -n "$(lookcalled)" ]' || fail "editor session: no look window"
look=$(lookcalled)
[ "$look" != "$main" ] || fail "editor session: the look window is no window of its own"
look_place="$((455 * 1600 / 800)) 0 $((342 * 1600 / 800)) $((251 * 1600 / 800))"
waitfor 10 framedat "$look" "$look_place" ||
  fail "editor session: look window's frame $(frameof "$look"), not $look_place"
waitfor 10 focused "$main" || fail "editor session: the keyboard left the command box after look"
# In it, Find (its dialog at (50, 120) of the screen): the word typed and Enter select the
# line that holds it; Escape closes the dialog, and Enter on that line types and graphs its
# series under the line's text.
xdotool windowactivate "$look"
waitfor 10 focused "$look" || fail "editor session: the look window did not take the keyboard"
findword "editor session: the look window's Find" 50 120 cons
# (No "Sorry" box, looked for once Escape has closed the dialog and the keyboard is back: jexw
# has read Enter, which came before it, by then.)
xdotool key Escape
waitfor 10 eval '! windowshown "Find"' || fail "editor session: the look window's find dialog did not close"
waitfor 10 focused "$look" || fail "editor session: the keyboard did not come back to the look window"
! windowshown "Sorry" || fail "editor session: \"Sorry, Not Found\" for a word of the stub file"
if [ -n "${JEXW_SNAPSHOTS:-}" ] && [ -n "$picture" ]; then
  "$picture" "$JEXW_SNAPSHOTS/jexw-look-window.png"
fi
xdotool key Return
consgraph() { [ -n "$(xdotool search --onlyvisible --name 'Personal consumption' 2>/dev/null | head -n1)" ]; }
waitfor 10 consgraph || fail "editor session: Enter in the look window after Find did not graph the line found"
# The graph shown, the keyboard stays in the look window (a window manager that makes the new
# window active is overruled within a second); then back to the main window, whose command
# box takes it.
waitfor 10 focused "$look" || fail "editor session: the keyboard left the look window for the graph"
sleep 1.2
waitfor 10 focused "$look" || fail "editor session: the keyboard left the look window for the graph"
xdotool windowactivate "$main"
waitfor 10 focused "$main" || fail "editor session: the main window did not take the keyboard back"
# The series grid: its Copy options (Ctrl+C), closed with Escape and with OK (Enter), give the
# keyboard back to the grid, which stays in front of the main window; Escape closes the grid.
typeline "gridty 1990 1993 gdp"
waitfor 10 windowshown "Doruvud Display" || fail "editor session: gridty showed no grid window"
grid=$(windowcalled "Doruvud Display")
xdotool windowactivate "$grid"
waitfor 10 focused "$grid" || fail "editor session: the grid did not take the keyboard"
dialogscancelled "editor session: the series grid" "$grid" "ctrl+c|Copy options|Escape" "ctrl+c|Copy options|Return"
xdotool key Escape
waitfor 10 eval '! windowshown "Doruvud Display"' || fail "editor session: Escape did not close the grid"
waitfor 10 focused "$main" || fail "editor session: the keyboard did not come back to the main window after the grid"
# The annotation editor (the Graph menu's Annotations), fresh: its keys work as soon as it is
# up, nothing clicked: Ctrl+O shows its open dialog, and again after that dialog was cancelled;
# Ctrl+X closes it.
typeline "::Graph/Annotations"
waitfor 10 windowshown "Annotation Editor" || fail "editor session: no annotation editor"
annotation=$(windowcalled "Annotation Editor")
waitfor 10 focused "$annotation" || fail "editor session: the annotation editor did not take the keyboard"
# (Its open dialog twice; its print dialog, cancelled and answered.)
dialogscancelled "editor session: the annotation editor" "$annotation" "ctrl+o|Open|Escape" "ctrl+o|Open|Escape" \
  "ctrl+p|Print|Escape" "ctrl+p|Print|Return"
xdotool key ctrl+x
waitfor 10 eval '! windowshown "Annotation Editor"' || fail "editor session: Ctrl+X did not close the annotation editor"
waitfor 10 focused "$main" || fail "editor session: the keyboard did not come back to the main window after the annotation editor"
# The grid of Vam data: Edit, Delete with two cells selected asks "Confirm" in a box of the
# main window's; No (Escape) and Yes (Enter) give the keyboard back to the grid, in front of
# the main window.
typeline "show m y 2000"
waitfor 10 windowshown "Flows grid" || fail "editor session: show showed no grid of Vam data"
vamgrid=$(windowcalled "Flows grid")
xdotool windowactivate "$vamgrid"
waitfor 10 focused "$vamgrid" || fail "editor session: the grid of Vam data did not take the keyboard"
xdotool key shift+Right
dialogscancelled "editor session: the grid of Vam data" "$vamgrid" "alt+e d|Confirm|Escape" "alt+e d|Confirm|Return"
# File, Close: the cells changed by Yes, the save question, answered No.
keysinturn alt+f c || fail "editor session: Alt+F showed no File menu in the grid of Vam data"
waitfor 10 focusedcalled "Save Query" || fail "editor session: closing the changed grid of Vam data asked nothing"
xdotool key alt+n
waitfor 10 eval '! windowshown "Flows grid"' || fail "editor session: the grid of Vam data did not close"
waitfor 10 focused "$main" || fail "editor session: the keyboard did not come back to the main window after the grid of Vam data"
quitjexw "editor session"
echo "editor session: an editor beside the main window, F9, a file dialog, Find and Ctrl+W there; a graph over its whole window; the look window at $look_place, Enter in its Find; the annotation editor's Ctrl+O and Ctrl+X without a click; the boxes of the grid of Vam data giving the keyboard back"

# ---- The start-directory dialog's Help; the recent files of the File menu ----
# jexw started in a folder without jex.cfg shows the start-directory dialog; its Help (Alt+H)
# shows the help text in a box over the dialog: a window that belongs to the dialog
# (WM_TRANSIENT_FOR), its middle within the dialog's frame, taking the keyboard; Enter closes
# it and the dialog is still up with the keyboard. Then two files opened by their names as
# typed and closed with Ctrl+W stand in the File menu once each, by their full paths: its
# first item opens the file closed last, its second the other (a name listed twice would
# make it the same file again), and file_history.dat holds the two full paths alone.
# The File menu's numbered item n (its key), which opens the file into an editor window of
# that caption; Ctrl+W closes it again and the keyboard is back in the main window.
recentitemopens() {
  local n=$1 file=$2 shown
  keysinturn alt+f "$n" || fail "recent files: Alt+F showed no File menu"
  waitfor 10 windowshown "$file" || fail "recent files: the File menu's item $n did not open $file (shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))"
  shown=$(windowcalled "$file")
  [ "$(xdotool getwindowname "$shown")" = "$file" ] || fail "recent files: item $n opened \"$(xdotool getwindowname "$shown")\", not $file"
  waitfor 10 focused "$shown" || fail "recent files: the editor of item $n did not take the keyboard"
  xdotool key ctrl+w
  waitfor 10 eval '! windowshown "$file"' || fail "recent files: Ctrl+W did not close $file"
  waitfor 10 focused "$main" || fail "recent files: the keyboard did not come back to the main window"
}
startdirhelp_and_recentfiles() {
  local dir="$work/fresh" dialog box bx by bw bh dx dy dw dh name
  mkdir -p "$dir"
  rm -rf "$work/home"
  mkdir -p "$work/home"
  printf 'text tour\n' >"$dir/tour.add"
  printf 'text graphs\n' >"$dir/graphs.add"
  (cd "$dir" && exec env JEX_HOME="$work/home" "$jexw" >"$work/jexw.out" 2>"$work/jexw.err") &
  jexw_pid=$!
  waitfor 30 windowshown "jexconfig3" || fail "start-directory dialog: not shown where jex.cfg is missing"
  dialog=$(windowcalled "jexconfig3")
  waitfor 10 focused "$dialog" || fail "start-directory dialog: it did not take the keyboard"
  xdotool key alt+h
  waitfor 10 windowshown "Help: jexconfig3" || fail "start-directory dialog: Help showed nothing"
  box=$(windowcalled "Help: jexconfig3")
  [ "$box" != "$dialog" ] || fail "start-directory dialog: the help is no box of its own"
  xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$dialog")$" ||
    fail "start-directory dialog: the help box belongs to no dialog ($(xprop -id "$box" WM_TRANSIENT_FOR))"
  waitfor 10 focused "$box" || fail "start-directory dialog: the help box did not take the keyboard"
  read -r bx by bw bh < <(frameof "$box")
  read -r dx dy dw dh < <(frameof "$dialog")
  [ $((bx + bw / 2)) -ge "$dx" ] && [ $((bx + bw / 2)) -le $((dx + dw)) ] &&
    [ $((by + bh / 2)) -ge "$dy" ] && [ $((by + bh / 2)) -le $((dy + dh)) ] ||
    fail "start-directory dialog: the help box ($bx $by $bw $bh) is not over the dialog ($dx $dy $dw $dh)"
  xdotool key Return
  waitfor 10 eval '! windowshown "Help: jexconfig3"' || fail "start-directory dialog: Enter did not close the help box"
  windowshown "jexconfig3" || fail "start-directory dialog: it went with its help box"
  waitfor 10 focused "$dialog" || fail "start-directory dialog: the keyboard did not come back to it"
  # Cancelled: the box that says jex.cfg is missing, then the main window.
  xdotool key Escape
  waitfor 10 windowshown "Fatal Error" || fail "start-directory dialog: no box after Cancel without jex.cfg"
  waitfor 10 focusedcalled "Fatal Error" || fail "start-directory dialog: the box did not take the keyboard"
  xdotool key Return
  waitfor 10 windowshown "Jex 7.415" || fail "recent files: no main window"
  main=$(windowcalled "Jex 7.415")
  waitfor 10 focused "$main" || fail "recent files: the keyboard is not in the main window"
  for name in tour.add graphs.add; do
    typeline "editor $name"
    waitfor 10 windowshown "$dir/$name" || fail "recent files: editor $name opened no window"
    waitfor 10 focusedcalled "$dir/$name" || fail "recent files: the editor of $name did not take the keyboard"
    xdotool key ctrl+w
    waitfor 10 eval '! windowshown "$dir/$name"' || fail "recent files: Ctrl+W did not close $name"
    waitfor 10 focused "$main" || fail "recent files: the keyboard did not come back to the main window"
  done
  recentitemopens 1 "$dir/graphs.add"
  recentitemopens 2 "$dir/tour.add"
  quitjexw "recent files"
  [ "$(cat "$work/home/file_history.dat")" = "$(printf '%s\n' "$dir/tour.add" "$dir/graphs.add")" ] ||
    fail "recent files: file_history.dat holds: $(tr '\n' '|' <"$work/home/file_history.dat")"
  echo "start-directory dialog: Help over the dialog; recent files: each once in the File menu, by its full path"
}
startdirhelp_and_recentfiles

# The console program first (JEX_BINARY), on a home without a settings file: it has no
# windows and writes no placement, so jexw then opens on the defaults of this screen, the left
# half of the work area at its full height, under its own caption and no other.
if [ -n "${JEX_BINARY:-}" ]; then
  rm -rf "$work/home" started
  mkdir -p "$work/home"
  echo q | JEX_HOME="$work/home" "$JEX_BINARY" >"$work/jex.out" 2>&1 || fail "console run: jex ended with status $?"
  grep -q "Placement" "$work/home/JexReg.ini" && fail "console run: jex wrote a placement: $(grep -A4 Placement "$work/home/JexReg.ini")"
  # (The work area of the first desktop: one is listed per desktop.)
  read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
  first_place="$ax $ay $((aw / 2)) $ah"
  printf 'dos touch started\n' >start.add
  startjexw "after the console run"
  [ "$(xdotool getwindowname "$main")" = "Jex 7.415" ] || fail "main window's caption: \"$(xdotool getwindowname "$main")\""
  waitfor 10 framedat "$main" "$first_place" ||
    fail "after the console run: main window's frame $(frameof "$main"), not $first_place"
  waitfor 10 focused "$main" || fail "after the console run: the keyboard is not in the main window"
  typeline "quit"
  waitfor 20 eval '! kill -0 $jexw_pid 2>/dev/null' || fail "after the console run: quit did not end jexw"
  jexw_pid=""
  [ "$(placement Placement)" = "$first_place" ] ||
    fail "after the console run: main window saved as $(placement Placement), not $first_place"
  echo "after a console run: main window \"Jex 7.415\" at $first_place, the left half of the work area"
fi
if [ -n "${JEXW_SNAPSHOTS:-}" ] && [ -n "$picture" ]; then
  rm -f "$work/home/JexReg.ini" started
  printf '%s\n' "data gdp 1990 100 102.5 105.3 104.1 107 110.2 113 115.8 114.9 118 121.5 ;" \
    "data cons 1990 80 81.5 83 83.8 85 87.1 89 90.2 91 93.4 95.8 ;" "title Output and consumption" \
    "limits 1990 2000" "r cons = gdp" "dos touch started" >start.add
  startjexw "picture session"
  waitfor 10 focused "$main" || fail "picture session: the keyboard is not in the main window"
  typeline "graph gdp cons 1990 2000"
  waitfor 10 windowshown "Output and consumption" || fail "picture session: no graph window"
  waitfor 10 focused "$main" || fail "picture session: the keyboard left the command box"
  mkdir -p "$JEXW_SNAPSHOTS"
  "$picture" "$JEXW_SNAPSHOTS/jexw-desktop.png" || fail "picture session: no picture of the screen"
  typeline "quit"
  waitfor 20 eval '! kill -0 $jexw_pid 2>/dev/null' || fail "picture session: quit did not end jexw"
  jexw_pid=""
  echo "picture of the screen: $JEXW_SNAPSHOTS/jexw-desktop.png"
fi
# ---- The pause box, the keyboard after a run that stops at it, and the end while it waits ----
# On a display of its own at each size (its Xvfb and openbox, ended with the section): first
# fresh sessions, each of one run from an editor ending on one road (see firstrunrows). Then an
# editor runs a file that draws a graph (F9). The pause box stands at the graph window's lower left
# corner (no settings file), with no frame of openbox's, so no buttons to minimise, maximise or
# close it; it stays above the editor and keeps the keyboard when the editor or the main window
# is clicked, and what is typed meanwhile reaches no window; dragged by its caption partly off
# the screen, it comes back within the screen where it was left; Max brings the maximised graph
# window in front of the main window; after Cont. the keyboard is back in the editor (what is
# typed there is in the file saved) and the maximised graph window stays in front of it. Then
# F9 again and Escape: the add file stops. Then F9 once more: Normal, then Max and Normal
# twice, each time the graph window where it stood before Max, at its size, and Cont. Then, the
# graph windows closed first each time, F9 with Shift1, with Shift2 and with Shift1 three times
# more: the graph window and the spare one shown anew in front of the editor, at once and two
# seconds after the key, the keyboard back in the editor's text; in the last round the main
# window and then the editor activated 0.8 s after the key, and the editor stays in front.
# Then the graph window maximised and closed, a last F9 (it comes back maximised, Normal gives
# it its place back) and the main window's close box while the pause box waits: jexw ends
# within seconds, the add file stopped at the box, the box's place and the graph window's kept
# in the settings file. Then a session of graphs typed into the command box: the graph window
# maximised and closed comes back maximised, its place back when restored, and quit with it
# maximised keeps the shut-down's placement. Then the same maximises and restores by the title
# bar while jexw is held (stopped for a moment, as on a loaded machine), and the main window's.
pausebox_xvfb="" pausebox_wm=""
pauseboxdisplayend() {
  for pid in $pausebox_wm $pausebox_xvfb; do kill "$pid" 2>/dev/null; done
  for pid in $pausebox_wm $pausebox_xvfb; do wait "$pid" 2>/dev/null; done
  pausebox_xvfb="" pausebox_wm=""
}
pauseboxfail() {
  local message=$*
  [ -n "$jexw_pid" ] && kill "$jexw_pid" 2>/dev/null && wait "$jexw_pid" 2>/dev/null
  jexw_pid=""
  pauseboxdisplayend
  fail "$message"
}
# A click on the close box of a window's frame.
clickclosebox() { clickon "$1" closebox 1; }
# Whether a window's outer frame has its corner at (x, y) ("x y").
frameat() {
  local x y
  read -r x y _ < <(frameof "$1" 2>/dev/null)
  [ "$x $y" = "$2" ]
}
# No frame of the window manager's around a window: it asks for no decorations (its Motif hints
# give them, as none) and openbox frames it with nothing.
unframed() {
  local flags functions decorations
  read -r flags functions decorations _ < <(xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
  [ -n "${decorations:-}" ] && [ $((flags & 2)) -ne 0 ] && [ $((decorations)) -eq 0 ] &&
    [ "$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')" = "0, 0, 0, 0" ]
}
# One step of a drag with the button held: once the window stands at $2 the drag is done; else the
# pointer goes through the middle of the way to (x, y) ($3 $4) and there (a window manager
# moving the window follows the pointer once it has taken the move over).
dragstep() {
  frameat "$1" "$2" && return 0
  xdotool mousemove $(((dragx + $3) / 2)) $(((dragy + $4) / 2))
  xdotool mousemove "$3" "$4"
  return 1
}
# The first run of a session that ends in an editor (the window manager's late activations of
# the windows the run showed race with the run's end, so each road is taken in fresh sessions,
# three times): the graph windows the run showed stand in front of the editor at once and two
# seconds after the last key, the keyboard in the editor. A row: what, the keys that run the
# file, the answers (the title of the window that takes the keyboard, its key), the spare
# window the run shows, a command before the file's last, the sessions. (The file ends in a
# command that takes no time, as the race is with the run's end: print.)
firstrunrows() {
  local size=$1 row what keys answers spare before times session answer step title key
  local editor graph shown w lastkey focusat until
  rm -rf "$work/firstrun"
  mkdir -p "$work/firstrun"
  cp "$work/run/jex.cfg" "$work/firstrun/"
  cd "$work/firstrun"
  printf 'dos touch started\n' >start.add
  for row in "Shift1|F9|Continue Add File?=alt+1|Graph Form 1||3" \
    "Shift2|F9|Continue Add File?=alt+2|Graph Form 2||3" \
    "Shift1 after Execute Selection|ctrl+a F10|Continue Add File?=alt+1|Graph Form 1||3" \
    "Shift1 after the Run menu|alt+r|Continue Add File?=alt+1|Graph Form 1||3" \
    "Cont.|F9|Continue Add File?=Return|||1" \
    "the Step dialog's Step|F9|Continue Add File?=Return;Jex7 Script Control=alt+s||step|1"; do
    IFS='|' read -r what keys answers spare before times <<<"$row"
    what="first run at $size, $what"
    for session in $(seq "$times"); do
      printf '%s\n' "data gdp 1990 1 2 3 4 ;" "data cons 1990 2 3 1 4 ;" "graph gdp cons" ${before:+"$before"} "print cons" >h.add
      rm -f "$work/home/JexReg.ini" started
      startjexw "$what ($session)"
      waitfor 10 focused "$main" || pauseboxfail "$what ($session): the keyboard is not in the main window"
      typeline "editor h.add"
      waitfor 10 windowshown "$work/firstrun/h.add" || pauseboxfail "$what ($session): no editor window"
      editor=$(windowcalled "$work/firstrun/h.add")
      waitfor 10 focused "$editor" || pauseboxfail "$what ($session): the keyboard did not go to the editor"
      # shellcheck disable=SC2086
      keysinturn $keys
      IFS=';' read -ra answer <<<"$answers"
      for step in "${answer[@]}"; do
        title=${step%=*} key=${step##*=}
        waitfor 20 focusedcalled "$title" || pauseboxfail "$what ($session): \"$title\" did not take the keyboard"
        xdotool key "$key"
      done
      lastkey=$(millis)
      waitfor 10 windowshown "Untitled Graph" || pauseboxfail "$what ($session): no graph window"
      graph=$(windowcalled "Untitled Graph") shown=""
      if [ -n "$spare" ]; then
        waitfor 10 windowshown "$spare" || pauseboxfail "$what ($session): no $spare"
        shown=$(windowcalled "$spare")
      fi
      waitfor 10 focused "$editor" ||
        pauseboxfail "$what ($session): the keyboard went to window $(xdotool getwindowfocus), not to the editor"
      focusat=$(millis)
      for w in $graph $shown; do
        waitfor 2 stackedabove "$w" "$editor" ||
          pauseboxfail "$what ($session): \"$(xdotool getwindowname "$w")\" is behind the editor"
      done
      until=$((lastkey + 2000))
      [ $((focusat + 1200)) -le $until ] || until=$((focusat + 1200))
      sleepuntil $until
      focused "$editor" ||
        pauseboxfail "$what ($session): the keyboard went to window $(xdotool getwindowfocus) two seconds after the key"
      for w in $graph $shown; do
        stackedabove "$w" "$editor" ||
          pauseboxfail "$what ($session): \"$(xdotool getwindowname "$w")\" is behind the editor two seconds after the key"
      done
      kill "$jexw_pid"
      wait "$jexw_pid" 2>/dev/null
      jexw_pid=""
    done
    echo "$what: the graph windows in front of the editor, $times session(s)"
  done
}
pauseboxsession() {
  local size=$1 what="pause box at $1" display_before=$DISPLAY
  local width=${size%x*} height=${size#*x}
  # (The display of the section goes too when the test ends early.)
  trap 'pauseboxdisplayend; cleanup' EXIT
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/pausebox-display" 2>"$work/xvfb.err" &
  pausebox_xvfb=$!
  waitfor 20 test -s "$work/pausebox-display" || pauseboxfail "$what: Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/pausebox-display")"
  rm -f "$work/pausebox-display"
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.out" 2>&1 &
    pausebox_wm=$!
    waitfor 15 wmready && break
    kill "$pausebox_wm" 2>/dev/null
    wait "$pausebox_wm" 2>/dev/null
    pausebox_wm=""
  done
  [ -n "$pausebox_wm" ] || pauseboxfail "$what: openbox did not start"
  firstrunrows "$size"

  rm -rf "$work/pausebox" "$work/home/JexReg.ini"
  mkdir -p "$work/pausebox"
  cp "$work/run/jex.cfg" "$work/pausebox/"
  cd "$work/pausebox"
  printf '%s\n' "data gdp 1990 100 102.5 105.3 104.1 107 110.2 113 115.8 114.9 118 121.5 ;" \
    "data cons 1990 80 81.5 83 83.8 85 87.1 89 90.2 91 93.4 95.8 ;" "title Paused graph" "dos touch started" >start.add
  printf 'graph gdp cons 1990 2000\nprint cons\ndos touch ran\n' >e.add
  startjexw "$what"
  waitfor 10 focused "$main" || pauseboxfail "$what: the keyboard is not in the main window"
  typeline "editor e.add"
  waitfor 10 windowshown "$work/pausebox/e.add" || pauseboxfail "$what: no editor window"
  local editor box graph
  editor=$(windowcalled "$work/pausebox/e.add")
  waitfor 10 focused "$editor" || pauseboxfail "$what: the keyboard did not go to the editor"
  xdotool key F9
  waitfor 20 windowshown "Continue Add File?" || pauseboxfail "$what: F9 showed no pause box"
  box=$(windowcalled "Continue Add File?")
  waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: F9 showed no graph window"
  graph=$(windowcalled "Paused graph")
  waitfor 10 focused "$box" || pauseboxfail "$what: the pause box did not take the keyboard"
  waitfor 10 unframed "$box" || pauseboxfail "$what: the pause box has a frame of openbox's ($(xprop -id "$box" _MOTIF_WM_HINTS _NET_FRAME_EXTENTS _NET_WM_ALLOWED_ACTIONS | tr '\n' ' '))"
  # At the lower left corner of the graph window, which stands in the lower right quarter of
  # the screen: half the width, and the height less the box's height as the settings reader
  # counts it (120).
  waitfor 10 frameat "$box" "$((width / 2)) $((height - 120))" ||
    pauseboxfail "$what: the pause box stands at $(frameof "$box"), not at $((width / 2)) $((height - 120))"
  # A click into the editor: the box stays above it and takes the keyboard back; the keys
  # typed then reach no window.
  clickinto "$editor" 200 200 || pauseboxfail "$what: jexw did not read a click into the editor"
  waitfor 10 focused "$box" || pauseboxfail "$what: the keyboard stayed in window $(xdotool getwindowfocus) after a click into the editor"
  stackedabove "$box" "$editor" || pauseboxfail "$what: the pause box is behind the editor"
  xdotool type --delay 8 "xqy"
  # Max, after a click into the main window (which comes in front of the graph window): the
  # maximised graph window in front of the main window, the box shown again above it.
  clickinto "$main" 200 200 || pauseboxfail "$what: jexw did not read a click into the main window"
  waitfor 10 focused "$box" || pauseboxfail "$what: the keyboard stayed in window $(xdotool getwindowfocus) after a click into the main window"
  # (The graph window is stacked as any other window, not kept above the main window.)
  waitfor 10 stackedabove "$main" "$graph" || pauseboxfail "$what: the main window clicked is behind the graph window"
  # Dragged by its caption to the top right, partly off the screen (its left 100 pixels from
  # the right edge, its top at 200; held near the caption's left end, so that the pointer
  # stays on the screen).
  local bx by bw dragx dragy
  read -r bx by bw _ < <(frameof "$box")
  dragx=$((bx + 20)) dragy=$((by + 6))
  waitfor 10 uncoveredat "$box" "$dragx" "$dragy" ||
    pauseboxfail "$what: \"$(xdotool getwindowname "$covering")\" stands over the pause box's caption"
  xdotool mousemove "$dragx" "$dragy" mousedown 1
  waitfor 10 dragstep "$box" "$((width - 100)) 200" $((dragx + width - 100 - bx)) $((dragy + 200 - by))
  local dragged=$?
  xdotool mouseup 1
  [ $dragged -eq 0 ] || pauseboxfail "$what: dragged by its caption, the pause box stands at $(frameof "$box"), not at $((width - 100)) 200"
  waitfor 10 focused "$box" || pauseboxfail "$what: the pause box lost the keyboard when dragged"
  xdotool key alt+m
  waitfor 10 maximised "$graph" || pauseboxfail "$what: Max did not maximise the graph window"
  waitfor 10 windowshown "Continue Add File?" || pauseboxfail "$what: the pause box did not come back after Max"
  box=$(windowcalled "Continue Add File?")
  waitfor 10 focused "$box" || pauseboxfail "$what: the pause box shown again did not take the keyboard"
  # Where it was left, moved back within the screen.
  local kept="$((width - bw)) 200"
  waitfor 10 frameat "$box" "$kept" || pauseboxfail "$what: shown again, the pause box stands at $(frameof "$box"), not at $kept"
  waitfor 10 stackedabove "$graph" "$main" || pauseboxfail "$what: Max left the maximised graph window behind the main window"
  stackedabove "$box" "$graph" || pauseboxfail "$what: the pause box is behind the maximised graph window"
  # Cont.: the run goes on to its end, the keyboard back in the editor; the graph window the
  # user enlarged stands in front of the editor, at once and two seconds after the key.
  xdotool key Return
  local continued backat
  continued=$(millis)
  waitfor 20 test -f ran || pauseboxfail "$what: the add file did not go on after Cont."
  waitfor 10 focused "$editor" ||
    pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) after the run, not to the editor"
  backat=$(millis)
  waitfor 2 stackedabove "$graph" "$editor" || pauseboxfail "$what: after Max and Cont. the maximised graph window is behind the editor"
  # (And so it stays, also when the window manager activates the editor late.)
  local until=$((continued + 2000))
  [ $((backat + 1200)) -le $until ] || until=$((backat + 1200))
  sleepuntil $until
  stackedabove "$graph" "$editor" ||
    pauseboxfail "$what: two seconds after Max and Cont. the maximised graph window is behind the editor"
  focused "$editor" || pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) two seconds after Max and Cont."
  xdotool key ctrl+End
  xdotool type --delay 8 "dos touch typed"
  xdotool key ctrl+s
  waitfor 10 eval '[ "$(tail -n1 e.add)" = "dos touch typed" ]' ||
    pauseboxfail "$what: the file reads \"$(tail -n1 e.add)\" at its end, not what was typed into the editor"
  # (Nothing else: the keys typed while the pause box waited reached no window.)
  [ "$(cat e.add)" = "$(printf 'graph gdp cons 1990 2000\nprint cons\ndos touch ran\ndos touch typed')" ] ||
    pauseboxfail "$what: the file reads \"$(cat e.add)\""
  # F9 again: the box where it was left; Escape is Stop, the add file goes no further.
  rm -f ran
  xdotool key F9
  waitfor 20 windowshown "Continue Add File?" || pauseboxfail "$what: the second F9 showed no pause box"
  box=$(windowcalled "Continue Add File?")
  waitfor 10 focused "$box" || pauseboxfail "$what: the second pause box did not take the keyboard"
  frameat "$box" "$kept" || pauseboxfail "$what: the second pause box stands at $(frameof "$box"), not at $kept"
  xdotool key Escape
  waitfor 10 eval '! windowshown "Continue Add File?"' || pauseboxfail "$what: Escape did not close the pause box"
  waitfor 10 focused "$editor" || pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) after Escape, not to the editor"
  [ ! -f ran ] && [ ! -f typed ] || pauseboxfail "$what: the add file went on after Escape at the pause box"
  # F9 once more; Normal gives the graph window its place and size back, those it had before
  # Max (the lower right quarter of the screen: it no longer covers the main window's title
  # bar), and so do Max and Normal twice more; Cont. ends the run.
  local graph_place="$((width / 2)) $((height / 2)) $((width / 2)) $((height / 2))" round
  xdotool key F9
  waitfor 20 windowshown "Continue Add File?" || pauseboxfail "$what: the third F9 showed no pause box"
  waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the third pause box did not take the keyboard"
  xdotool key alt+n
  waitfor 10 eval '! maximised "$graph"' || pauseboxfail "$what: Normal left the graph window maximised"
  waitfor 10 windowshown "Continue Add File?" || pauseboxfail "$what: the pause box did not come back after Normal"
  waitfor 10 stackedabove "$graph" "$main" || pauseboxfail "$what: Normal left the graph window behind the main window"
  waitfor 10 framedat "$graph" "$graph_place" ||
    pauseboxfail "$what: after Normal the graph window's frame is $(frameof "$graph"), not $graph_place as before Max"
  for round in 1 2; do
    xdotool key alt+m
    waitfor 10 maximised "$graph" || pauseboxfail "$what: Max $round did not maximise the graph window"
    waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the pause box did not come back after Max $round"
    xdotool key alt+n
    waitfor 10 eval '! maximised "$graph"' || pauseboxfail "$what: Normal $round left the graph window maximised"
    waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the pause box did not come back after Normal $round"
    waitfor 10 framedat "$graph" "$graph_place" ||
      pauseboxfail "$what: after Max and Normal $round the graph window's frame is $(frameof "$graph"), not $graph_place"
  done
  # (And it stays so.)
  sleep 0.5
  framedat "$graph" "$graph_place" || pauseboxfail "$what: the graph window's frame became $(frameof "$graph") after Normal"
  xdotool key Return
  waitfor 20 test -f ran || pauseboxfail "$what: the add file did not go on after Cont. at the third pause box"
  waitfor 10 focused "$editor" || pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) after the third run, not to the editor"
  # F9 with Shift1, then with Shift2: the graph goes to its spare window, which shows in front
  # of the editor, the run goes on to its end, and the keyboard is back in the editor's text
  # (what is typed lands at the caret, at the end of the file, and goes again with BackSpace).
  # Each time the graph windows are closed first, so that the run shows them anew (the window
  # manager's late activation of the editor then came after they were raised in most runs, not
  # all: Shift1 three times). In the last round the user, 0.8 s after the key, activates the
  # main window and then the editor (as a task bar does): the editor the user chose stays in
  # front of both graph windows.
  local n round spare shifted focusat w sx sy sw sh
  for round in 1 2 1 1 1-user; do
    n=${round%-user}
    rm -f ran
    for w in $(xdotool search --onlyvisible --name '^(Graph Form [12]|Paused graph)' 2>/dev/null); do
      # (Raised first: the editor may stand over it. The click waits for the raise.)
      xdotool windowraise "$w"
      clickclosebox "$w"
      waitfor 10 eval '! xwininfo -id "$w" 2>/dev/null | grep -q IsViewable' || pauseboxfail "$what: a graph window did not close"
    done
    xdotool windowactivate "$editor"
    waitfor 10 focused "$editor" || pauseboxfail "$what: the editor did not take the keyboard back before Shift$n"
    xdotool key F9
    waitfor 20 windowshown "Continue Add File?" || pauseboxfail "$what: F9 for Shift$n showed no pause box"
    waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the pause box for Shift$n did not take the keyboard"
    xdotool key "alt+$n"
    shifted=$(millis)
    waitfor 20 test -f ran || pauseboxfail "$what: the add file did not go on after Shift$n"
    waitfor 10 windowshown "Graph Form $n" || pauseboxfail "$what: Shift$n showed no Graph Form $n"
    spare=$(windowcalled "Graph Form $n")
    # (The graph window shown anew is a window of the display's anew.)
    waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the graph window was not shown again for Shift$n"
    graph=$(windowcalled "Paused graph")
    waitfor 10 focused "$editor" ||
      pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) after Shift$n, not to the editor"
    focusat=$(millis)
    waitfor 2 stackedabove "$spare" "$editor" || pauseboxfail "$what: Graph Form $n is behind the editor after Shift$n"
    waitfor 2 stackedabove "$graph" "$editor" || pauseboxfail "$what: the graph window is behind the editor after Shift$n"
    if [ "$round" != "$n" ]; then
      sleepuntil $((shifted + 800))
      xdotool windowactivate "$main"
      waitfor 10 focused "$main" || pauseboxfail "$what: the main window did not take the keyboard after Shift$n"
      xdotool windowactivate "$editor"
      waitfor 10 focused "$editor" || pauseboxfail "$what: the editor did not take the keyboard back after Shift$n"
      focusat=$(millis)
    fi
    # And so it stays: a window manager's late activation of the new window is overruled
    # within a second, and its late activation of the editor leaves the graph windows in front;
    # the editor the user activated stays in front of them.
    until=$((shifted + 2000))
    [ $((focusat + 1200)) -le $until ] || until=$((focusat + 1200))
    sleepuntil $until
    focused "$editor" || pauseboxfail "$what: the keyboard went to window $(xdotool getwindowfocus) two seconds after Shift$n, not to the editor"
    if [ "$round" = "$n" ]; then
      stackedabove "$spare" "$editor" || pauseboxfail "$what: Graph Form $n is behind the editor two seconds after Shift$n"
      stackedabove "$graph" "$editor" || pauseboxfail "$what: the graph window is behind the editor two seconds after Shift$n"
    else
      stackedabove "$editor" "$spare" ||
        pauseboxfail "$what: Graph Form $n came in front of the editor the user activated after Shift$n"
      stackedabove "$editor" "$graph" ||
        pauseboxfail "$what: the graph window came in front of the editor the user activated after Shift$n"
    fi
    # (Graph Form $n wholly on the screen, as every graph window is kept.)
    read -r sx sy sw sh < <(frameof "$spare")
    [ "${sh:-0}" -gt 0 ] && [ "$sx" -ge 0 ] && [ "$sy" -ge 0 ] && [ $((sx + sw)) -le "$width" ] && [ $((sy + sh)) -le "$height" ] ||
      pauseboxfail "$what: Graph Form $n stands at $(frameof "$spare"), beyond the screen, two seconds after Shift$n"
    xdotool type --delay 8 "xyz"
    xdotool key ctrl+s
    waitfor 10 eval '[ "$(tail -n1 e.add)" = "dos touch typedxyz" ]' ||
      pauseboxfail "$what: after Shift$n the file ends in \"$(tail -n1 e.add)\", not what was typed into the editor"
    xdotool key BackSpace BackSpace BackSpace ctrl+s
    waitfor 10 eval '[ "$(tail -n1 e.add)" = "dos touch typed" ]' || pauseboxfail "$what: BackSpace after Shift$n left \"$(tail -n1 e.add)\""
  done
  rm -f ran typed
  # The graph window maximised by its title bar and closed by its close box comes back as it
  # was closed, maximised, when F9 once more shows it, and Normal in the pause box gives it the
  # place and size it had before Max (none larger, none elsewhere). Then the main window's close
  # box while the box waits: jexw ends, the add file stopped at the box, the graph window's
  # place kept.
  xdotool windowactivate "$graph"
  waitfor 10 focused "$graph" || pauseboxfail "$what: the graph window did not take the keyboard"
  maximisebytitle "$graph"
  waitfor 10 maximised "$graph" || pauseboxfail "$what: a double click on its title bar did not maximise the graph window"
  clickclosebox "$graph"
  waitfor 10 eval '! windowshown "Paused graph"' || pauseboxfail "$what: the maximised graph window did not close"
  xdotool windowactivate "$editor"
  waitfor 10 focused "$editor" || pauseboxfail "$what: the editor did not take the keyboard back before the last F9"
  xdotool key F9
  waitfor 20 windowshown "Continue Add File?" || pauseboxfail "$what: the last F9 showed no pause box"
  waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the last pause box did not take the keyboard"
  waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the last F9 showed no graph window"
  graph=$(windowcalled "Paused graph")
  waitfor 10 maximised "$graph" ||
    pauseboxfail "$what: closed maximised, the graph window came back at $(frameof "$graph"), not maximised"
  xdotool key alt+n
  waitfor 10 eval '! maximised "$graph"' || pauseboxfail "$what: Normal left the graph window shown again maximised"
  waitfor 10 focusedcalled "Continue Add File?" || pauseboxfail "$what: the pause box did not come back after the last Normal"
  waitfor 10 framedat "$graph" "$graph_place" ||
    pauseboxfail "$what: closed maximised and shown again, Normal gave the graph window $(frameof "$graph"), not $graph_place"
  clickclosebox "$main"
  waitfor 20 eval '! kill -0 $jexw_pid 2>/dev/null' ||
    pauseboxfail "$what: jexw still runs 20 s after its main window was closed at the pause box"
  wait "$jexw_pid"
  local status=$?
  jexw_pid=""
  [ $status -eq 0 ] || pauseboxfail "$what: jexw ended with status $status"
  [ ! -f typed ] || pauseboxfail "$what: the add file went on past the pause box after the close"
  [ -f "$work/home/HIST.DAT" ] || pauseboxfail "$what: the end of the run wrote no HIST.DAT"
  local ca
  ca=$(awk -F= '/^CALeft=/ {l = $2} /^CATop=/ {t = $2} END {print l, t}' "$work/home/JexReg.ini" | tr -d '\r')
  [ "$ca" = "$kept" ] || pauseboxfail "$what: the settings file keeps the pause box at $ca, not at $kept"
  [ "$(placement "Graph Placement")" = "$graph_place" ] ||
    pauseboxfail "$what: the settings file keeps the graph window at $(placement "Graph Placement"), not at $graph_place"
  # A graph typed into the command box, at the place kept: its window maximised and closed comes
  # back maximised each time it is drawn again (three times), and a graph drawn into it leaves
  # it so; back to normal by its title bar, it stands where it stood before the first Max.
  # Maximised again at quit, the settings file keeps the shut-down's placement (3/8 of the
  # screen's width, half its height, at 5/8 of its width and half its height less 20) and the
  # pause box at that corner.
  rm -f drawn started
  startjexw "$what, the graph window closed maximised"
  waitfor 10 focused "$main" || pauseboxfail "$what: the keyboard is not in the main window of the second session"
  typeline "graph gdp 1990 1993"
  waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the graph typed showed no graph window"
  graph=$(windowcalled "Paused graph")
  waitfor 10 framedat "$graph" "$graph_place" ||
    pauseboxfail "$what: the graph typed stands at $(frameof "$graph"), not at $graph_place"
  local cycle
  for cycle in 1 2 3; do
    maximised "$graph" || maximisebytitle "$graph"
    waitfor 10 maximised "$graph" || pauseboxfail "$what: a double click on its title bar did not maximise the graph window"
    clickclosebox "$graph"
    waitfor 10 eval '! windowshown "Paused graph"' || pauseboxfail "$what: the maximised graph window did not close ($cycle)"
    xdotool windowactivate "$main"
    waitfor 10 focused "$main" || pauseboxfail "$what: the main window did not take the keyboard ($cycle)"
    typeline "graph gdp 1990 1993"
    waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the graph typed showed no graph window ($cycle)"
    graph=$(windowcalled "Paused graph")
    waitfor 10 maximised "$graph" ||
      pauseboxfail "$what: closed maximised ($cycle), the graph window came back at $(frameof "$graph"), not maximised"
  done
  waitfor 10 focused "$main" || pauseboxfail "$what: the keyboard left the main window for the graph window shown maximised"
  typeline "graph gdp cons 1990 1993"
  typeline "dos touch drawn"
  waitfor 10 test -f drawn || pauseboxfail "$what: the commands typed after the maximised graph did not run"
  maximised "$graph" || pauseboxfail "$what: a graph drawn into the maximised graph window left it at $(frameof "$graph")"
  maximisebytitle "$graph"
  waitfor 10 eval '! maximised "$graph"' || pauseboxfail "$what: a double click on its title bar did not restore the graph window"
  waitfor 10 framedat "$graph" "$graph_place" ||
    pauseboxfail "$what: closed maximised three times and restored, the graph window stands at $(frameof "$graph"), not at $graph_place"
  maximisebytitle "$graph"
  waitfor 10 maximised "$graph" || pauseboxfail "$what: a double click on its title bar did not maximise the graph window again"
  xdotool windowactivate "$main"
  waitfor 10 focused "$main" || pauseboxfail "$what: the main window did not take the keyboard before quit"
  quitjexw "$what, quit with the graph window maximised"
  local maximised_place="$((5 * width / 8)) $((height / 2 - 20)) $((3 * width / 8)) $((height / 2))"
  [ "$(placement "Graph Placement")" = "$maximised_place" ] ||
    pauseboxfail "$what: maximised at quit, the settings file keeps the graph window at $(placement "Graph Placement"), not at $maximised_place"
  ca=$(awk -F= '/^CALeft=/ {l = $2} /^CATop=/ {t = $2} END {print l, t}' "$work/home/JexReg.ini" | tr -d '\r')
  [ "$ca" = "$((5 * width / 8)) $((height / 2 - 20))" ] ||
    pauseboxfail "$what: maximised at quit, the settings file keeps the pause box at $ca, not at $((5 * width / 8)) $((height / 2 - 20))"
  # The same while jexw is held each time the window manager maximises or restores a window by
  # its title bar (the window's activation by the first click then reaches it after the window
  # manager has framed it maximised): the graph window, at the place the quit kept, maximised
  # so, closed and drawn again (back maximised) and restored so stands where it stood; the main
  # window, not active, maximised so keeps at quit the place it had.
  rm -f started
  startjexw "$what, maximised and restored while jexw is held"
  waitfor 10 focused "$main" || pauseboxfail "$what: the keyboard is not in the main window of the held session"
  typeline "graph gdp 1990 1993"
  waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the graph typed in the held session showed no graph window"
  graph=$(windowcalled "Paused graph")
  waitfor 10 framedat "$graph" "$maximised_place" ||
    pauseboxfail "$what: the graph typed in the held session stands at $(frameof "$graph"), not at $maximised_place"
  local extents main_frame
  extents=$(extentsof "$graph")
  # (Not active when it is clicked: the window manager may have activated it as it showed.)
  xdotool windowactivate "$main"
  waitfor 10 focused "$main" || pauseboxfail "$what: the main window did not take the keyboard back from the graph window"
  heldtitledoubleclick "$graph" framedat "$graph" "0 0 $width $height" ||
    pauseboxfail "$what: held, a double click on its title bar did not maximise the graph window ($(frameof "$graph"))"
  clickclosebox "$graph"
  waitfor 10 eval '! windowshown "Paused graph"' || pauseboxfail "$what: the graph window maximised while jexw was held did not close"
  xdotool windowactivate "$main"
  waitfor 10 focused "$main" || pauseboxfail "$what: the main window did not take the keyboard in the held session"
  typeline "graph gdp 1990 1993"
  waitfor 10 windowshown "Paused graph" || pauseboxfail "$what: the graph typed again in the held session showed no graph window"
  graph=$(windowcalled "Paused graph")
  waitfor 10 maximised "$graph" ||
    pauseboxfail "$what: closed maximised in the held session, the graph window came back at $(frameof "$graph"), not maximised"
  heldtitledoubleclick "$graph" restoredwithin "$graph" "$extents" ||
    pauseboxfail "$what: held, a double click on its title bar did not restore the graph window"
  waitfor 10 framedat "$graph" "$maximised_place" ||
    pauseboxfail "$what: maximised and restored while jexw was held, the graph window stands at $(frameof "$graph"), not at $maximised_place"
  xdotool windowactivate "$graph"
  waitfor 10 focused "$graph" || pauseboxfail "$what: the graph window did not take the keyboard in the held session"
  main_frame=$(frameof "$main")
  heldtitledoubleclick "$main" framedat "$main" "0 0 $width $height" ||
    pauseboxfail "$what: held, a double click on its title bar did not maximise the main window ($(frameof "$main"))"
  waitfor 10 focused "$main" || pauseboxfail "$what: the main window maximised while jexw was held did not take the keyboard"
  quitjexw "$what, quit after the held session"
  [ "$(placement Placement)" = "$main_frame" ] ||
    pauseboxfail "$what: maximised while jexw was held, the main window is kept at $(placement Placement), not at $main_frame"
  cd "$work/run"
  pauseboxdisplayend
  trap cleanup EXIT
  export DISPLAY=$display_before
  echo "$what: no frame of openbox's, at the graph window's corner, above the editor with the keyboard, dragged by its caption and kept within the screen, Max in front of the main window and of the editor after Cont., the keyboard back in the editor after Cont., Shift1 and Shift2, the editor the user activates after Shift1 in front, Escape stops, Max and Normal give the graph window its place back, closed maximised it comes back maximised, the end at the close box, quit maximised, the graph window and the main window maximised and restored while jexw is held keep their places"
}
pauseboxsession 1024x768
pauseboxsession 1920x1080
echo "PASS"
