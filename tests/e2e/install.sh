#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what a desktop finds there: every
# file in its place; a desktop entry, software centre data and a file type that validate;
# .qiv files known as text/x-qiv-script and opened with QivParser; manual pages that render
# without a warning and name every option the help names; and the installed program checking
# the installed example story and playing it in its window, started as the menu starts it.
#   tests/e2e/install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir="$1"
build="$2"
for tool in desktop-file-validate appstreamcli xmllint update-mime-database \
  update-desktop-database gio groff man identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh" 1024x768

id=io.github.qivparser.QivParser
usr="$work/usr"
share="$usr/share"
docs="$share/doc/qivparser"
story="$docs/examples/story/story.qiv"
cmake --install "$build" --prefix "$usr" >"$work/install.log" || fail "cmake --install failed"

expected=(
  bin/qivparser bin/qivassets
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/qivparser.1 share/man/man1/qivassets.1
  share/doc/qivparser/README.md share/doc/qivparser/copyright
  share/doc/qivparser/docs/reference.md share/doc/qivparser/docs/save-format.md
)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [[ -s "$usr/$file" ]] || fail "not installed: $file"
done
# The example story whole, with its pictures, sounds and fonts.
diff <(cd "$source_dir/examples/story" && find . -type f | sort) \
  <(cd "$docs/examples/story" && find . -type f | sort) || fail "the example story is not whole"

# The README's links to the other documents and its pictures lead to installed files.
while read -r link; do
  [[ -e "$docs/$link" ]] || fail "the installed README links to $link, which is not installed"
done < <(grep -oE '\]\([^)#:]+\)' "$docs/README.md" | sed 's/^](//; s/)$//')

# Each picture of the icon has its size and is drawn, not empty.
for size in 16 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r width height colours < <(identify -format '%w %h %k\n' "$png")
  [[ "$width $height" == "$size $size" ]] || fail "the ${size}px icon is ${width}x$height"
  ((colours > 8)) || fail "the ${size}px icon has only $colours colours"
done

desktop="$share/applications/$id.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[[ -z "$out" ]] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/appstream.log")"
xmllint --noout "$share/mime/packages/$id.xml" || fail "the file type is not well-formed XML"

# As a package's installation does: the file types and the desktop entries' types compiled,
# then asked of GIO, which file managers use, with no settings of the user's in the way. GIO
# passes over an entry whose program is not on the PATH.
export XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export PATH="$usr/bin:$PATH"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
update-mime-database "$share/mime" || fail "update-mime-database failed"
update-desktop-database "$share/applications" || fail "update-desktop-database failed"
type="$(gio info -a standard::content-type "$story" | sed -n 's/^ *standard::content-type: //p')"
[[ "$type" == text/x-qiv-script ]] || fail "story.qiv is known as \"$type\""
apps="$(gio mime text/x-qiv-script)"
[[ "$(head -1 <<<"$apps")" == *": $id.desktop" ]] || fail "text/x-qiv-script opens with: $apps"
[[ "$(gio mime text/plain)" != *"$id.desktop"* ]] || fail "QivParser claims every text file"

# The manual pages: no warning from groff, no placeholder left, every option of the help.
for page in qivparser qivassets; do
  out="$(groff -man -Tutf8 -ww -z "$share/man/man1/$page.1" 2>&1)"
  [[ -z "$out" ]] || fail "groff warns on $page.1: $out"
  grep -q '@[A-Z]*@' "$share/man/man1/$page.1" && fail "$page.1 keeps a placeholder"
done
manual="$(MANWIDTH=100 man -l "$share/man/man1/qivparser.1" 2>&1 | col -b)"
grep -qF "$story" <<<"$manual" || fail "the manual page does not name the installed example"
options="$("$usr/bin/qivparser" --help; "$usr/bin/qivparser" --check --help
  "$usr/bin/qivparser" --explore --help)"
mapfile -t named < <(grep -o -- '--[a-z][a-z-]*' <<<"$options" | sort -u)
((${#named[@]} > 10)) || fail "the help names only ${#named[@]} options"
for option in "${named[@]}"; do
  grep -qF -- "$option" <<<"$manual" || fail "the manual page does not name $option"
done

out="$("$usr/bin/qivparser" --check "$story" 2>&1)" || fail "--check on the installed story: $out"
[[ -z "$out" ]] || fail "--check on the installed story: $out"

# The window, started as the desktop entry says, first with the example story as a file
# manager opens it, then with no file as the applications menu starts it.
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
read -ra command <<<"$(sed -n 's/^Exec=//p' "$desktop")"
binary="$(command -v "${command[0]}")"
[[ "$binary" == "$usr/bin/qivparser" ]] || fail "the desktop entry starts $binary"
for file in "$story" ""; do
  args=()
  for word in "${command[@]:1}"; do
    if [[ "$word" != %f ]]; then
      args+=("$word")
    elif [[ -n "$file" ]]; then
      args+=("$file")
    fi
  done
  # Not harness.sh's start_player: the story's @title renames the window at once.
  "$binary" "${args[@]}" --log --no-error-box >"$work/out" 2>"$work/log" &
  player_pid=$!
  for _ in $(seq 100); do
    xdotool search --pid "$player_pid" --onlyvisible >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --pid "$player_pid" --onlyvisible >/dev/null 2>&1 \
    || fail "the installed window did not open: ${args[*]}"
  # The desktop knows the window for the entry's by its class: one icon in the task bar.
  xdotool search --all --pid "$player_pid" --class "^$(sed -n 's/^StartupWMClass=//p' "$desktop")\$" \
    >/dev/null || fail "the window's class is not the desktop entry's StartupWMClass"
  sleep 1
  kill -0 "$player_pid" 2>/dev/null || fail "the installed window ended: ${args[*]}"
  grep -q '^Error' "$work/log" && fail "the installed window failed: ${args[*]}"
  if [[ -n "$file" ]]; then
    grep -qxF "Loading file: $docs/examples/story/images/title.png" "$work/log" \
      || fail "the installed window did not play the installed story"
  fi
  stop_player
done
echo "PASS"
