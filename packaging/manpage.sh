#!/usr/bin/env bash
# Makes a manual page from its template and the program's own help, so that the page names
# every option the program knows. A template line that is only @NAME@ is replaced by a part
# made from the help; @VERSION@ and @DATE@ are replaced where they stand. @DOCDIR@ is left
# for the installation, which knows where the documentation goes.
#   manpage.sh qivparser PROGRAM TEMPLATE OUTPUT VERSION DATE
#     parts: SYNOPSIS, SUMMARY, OPTIONS (--help), CHECK (--check --help),
#            EXPLORE (--explore --help)
#   manpage.sh qivassets PROGRAM TEMPLATE OUTPUT VERSION DATE
#     parts: USAGE (help, kept as it is laid out)
set -euo pipefail

kind="$1" program="$2" template="$3" output="$4" version="$5" date="$6"
parts="$(mktemp -d)"
trap 'rm -rf "$parts"' EXIT

# Help text to roff. The help's layout is read as: "Usage: ..." lines (and the lines under
# them that start with the program's name) as synopsis lines; text from the first column as
# paragraphs; "  - " as a bullet, continued four spaces in; "  TERM    text" as an item whose
# text starts in column 21 (or after two spaces), continued twenty spaces in. Options in the
# text are set in bold, capitalised placeholders in italics. part: synopsis, summary or body.
help_to_roff() {
  awk -v part="$1" '
    function esc(s) {
      gsub(/\\/, "\\e", s)
      gsub(/-/, "\\-", s)
      return s
    }
    # A word of a synopsis or an item term: options bold, placeholders italic.
    function word(w, first,    pre, post, core) {
      pre = ""; post = ""; core = w
      while (substr(core, 1, 1) == "[") { pre = pre "["; core = substr(core, 2) }
      while (core != "" && substr(core, length(core), 1) == "]") {
        post = "]" post; core = substr(core, 1, length(core) - 1)
      }
      if (core == "") return pre post
      if (substr(core, 1, 1) == "-" || (first && core !~ /^[A-Z]/)) {
        return pre "\\fB" esc(core) "\\fR" post
      }
      return pre "\\fI" esc(core) "\\fR" post
    }
    function words(s,    n, a, i, out) {
      n = split(s, a, / +/)
      out = ""
      for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") word(a[i], i == 1)
      return out
    }
    # Running text: escaped, with --options in bold.
    function text(s,    out, m) {
      s = esc(s)
      out = ""
      while (match(s, /\\-\\-[a-z][a-z]*(\\-[a-z]+)*/)) {
        out = out substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART, RLENGTH) "\\fR"
        s = substr(s, RSTART + RLENGTH)
      }
      s = out s
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    function synopsis(s) {
      if (lines++) print ".br"
      print words(s)
    }
    BEGIN { state = "start"; usage = 1 }
    # Usage lines: the first line, and lines under it that name the program.
    usage && NR == 1 {
      sub(/^Usage: */, "")
      if (part == "synopsis") synopsis($0)
      else if (part == "body") print words($0)
      next
    }
    usage && /^ +qivparser / {
      sub(/^ +/, "")
      if (part == "synopsis") synopsis($0)
      else if (part == "body") { print ".br"; print words($0) }
      next
    }
    { usage = 0 }
    part == "synopsis" { next }
    # The line after the usage says what the program does.
    part == "summary" { if (!summarised && $0 != "") { print text($0); summarised = 1 } next }
    !summarised && part == "options" { summarised = 1; next }
    /^$/ { state = "blank"; next }
    /^  - / {
      print ".IP \\(bu 2"
      print text(substr($0, 5))
      state = "bullet"
      next
    }
    /^    [^ ]/ && state == "bullet" { sub(/^ +/, ""); print text($0); next }
    /^                    [^ ]/ && state == "item" { sub(/^ +/, ""); print text($0); next }
    /^  [^ ]/ {
      line = substr($0, 3)
      if (length($0) > 20 && substr($0, 20, 1) == " " && substr($0, 21, 1) != " ") {
        term = substr($0, 3, 17); desc = substr($0, 21)
      } else if (match(line, /  +/)) {
        term = substr(line, 1, RSTART - 1); desc = substr(line, RSTART + RLENGTH)
      } else {
        term = line; desc = ""
      }
      sub(/ +$/, "", term)
      print ".TP"
      print words(term)
      if (desc != "") print text(desc)
      state = "item"
      next
    }
    {
      if (state != "text") print ".PP"
      print text($0)
      state = "text"
    }
  '
}

if [[ "$kind" == qivparser ]]; then
  main="$("$program" --help)"
  help_to_roff synopsis <<<"$main" >"$parts/SYNOPSIS"
  help_to_roff summary <<<"$main" >"$parts/SUMMARY"
  help_to_roff options <<<"$main" >"$parts/OPTIONS"
  "$program" --check --help | help_to_roff body >"$parts/CHECK"
  "$program" --explore --help | help_to_roff body >"$parts/EXPLORE"
else
  { echo ".nf"; "$program" help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"; echo ".fi"; } >"$parts/USAGE"
fi

awk -v parts="$parts" -v version="$version" -v date="$date" '
  /^@[A-Z]+@$/ {
    file = parts "/" substr($0, 2, length($0) - 2)
    while ((getline line < file) > 0) print line
    close(file)
    next
  }
  {
    gsub(/@VERSION@/, version); gsub(/@DATE@/, date)
    print
  }
' "$template" >"$output.tmp"
mv "$output.tmp" "$output"
