#!/bin/bash
# orlenta-render over a folder tree, one renderer per file, scheduled by GNU parallel on this
# machine's cores or on several hosts, or by a Slurm job array through --slice. The schedulers
# are theirs: this script lists the files, runs one renderer per file and merges the reports.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: render-cluster.sh [options] INPUT_FOLDER OUTPUT_FOLDER
  Renders every audio file under INPUT_FOLDER (subfolders included, hidden ones left out)
  into the same place under OUTPUT_FOLDER, one orlenta-render --jobs 1 per file, and prints
  one JSON report for all of them, in input order, on stdout.
  -S, --sshlogin LOGIN   a GNU parallel sshlogin (repeatable): ':' is this machine, '4/host'
                         runs four files at once there (default: this machine only)
  --sshloginfile FILE    sshlogins from a file, as GNU parallel reads them
  --transfer             the hosts share no file system with this one: copy each input there
                         and its output back (default: every host sees the same paths)
  --renderer PATH        the renderer on every host (default: orlenta-render)
  -j, --jobs N           files at once per host (GNU parallel's -j; default: one per core)
  --timeout SECONDS      stop a file's renderer after this long (GNU parallel's --timeout: it
                         ends even inside a library call that never comes back, leaving no
                         partial file) and report the file as not rendered; the others go on
  --resume               go on with an interrupted run: files that finished are not redone
  --plan                 only list the files (and forget any earlier run), for --slice
  --slice K/N            render the files of the K-th of N slices of the list (K from 0),
                         resuming that slice's own earlier attempts; prints no report
  --merge                only print the report of what the runs so far have rendered
  --preset FILE, --param ID=VALUE, --format FORMAT, --bits N
                         passed to orlenta-render unchanged
  A file that fails is named on stderr with its reason. Exit codes: 0 every file rendered,
  1 a file failed or was not rendered (after an interruption: --resume renders those), 2 bad
  options or nothing to render.
  The run's state (file list, GNU parallel's job logs, reports) is OUTPUT_FOLDER/.orlenta-cluster.
EOF
}

die() {
    echo "render-cluster: $*" >&2
    exit 2
}

# The extensions the renderer takes from a folder (hasAudioExtension in tools/render/AudioFiles.cpp).
AUDIO_EXTENSIONS="wav wave aif aiff aifc flac ogg oga opus mp3 caf w64 rf64 m4a aac wma ape wv"

# One file, on whichever host GNU parallel gave it to. Prints "INDEX<tab>report" on one line,
# the report being the renderer's JSON, and succeeds when the file has one (rendered, or
# refused with its reason). Otherwise (interrupted, a host or renderer that failed) it prints
# nothing and fails, so that a resumed run takes the file up again.
orlenta_cluster_job() {
    local index=$1 rel=$2 renderer=$3 transfer=$4 inputs=$5 outputs=$6 preset=$7
    shift 7
    local dir input output report errors status=0 copied=0
    dir=$(dirname -- "$rel")
    if [ "$transfer" = 1 ] && [ "$PARALLEL_SSHLOGIN" != : ]; then
        # GNU parallel copied the input (and the preset) into this job's own folder. They move
        # aside so that the output's folder holds only what --return brings back.
        copied=1
        mkdir .orlenta-input && mv -- "$rel" .orlenta-input/
        input=.orlenta-input/$(basename -- "$rel") output=./$dir/
        if [ -n "$preset" ]; then
            mv -- "$(basename -- "$preset")" .orlenta-input/
            preset=.orlenta-input/$(basename -- "$preset")
        fi
    else
        input=$inputs/$rel output=$outputs/$dir/
    fi
    errors=$(mktemp)
    report=$("$renderer" --json --jobs 1 ${preset:+--preset "$preset"} "$@" "$input" -o "$output" 2>"$errors") ||
        status=$?
    [ "$copied" = 0 ] || rm -rf .orlenta-input
    # A refused file's reason is in its report; anything else is for the user to see now.
    [ "$status" -le 1 ] || cat "$errors" >&2
    rm -f "$errors"
    [ "$status" -le 1 ] || return "$status"
    printf '%s\t%s\n' "$index" "$(tr -d '\n' <<<"$report")"
}

# --- options --------------------------------------------------------------------------------
hosts=() pass=() folders=()
transfer=0 renderer=orlenta-render jobs="" timeout="" action=run slice=0/1 preset=""
set_action() {
    [ "$action" = run ] || die "give only one of --resume, --plan, --slice and --merge"
    action=$1
}
while [ $# -gt 0 ]; do
    case $1 in
        -S | --sshlogin | --sshloginfile | --renderer | -j | --jobs | --timeout | --slice | --preset | --param | --format | \
            --bits)
            [ $# -ge 2 ] || die "$1 needs a value" ;;
    esac
    case $1 in
        -h | --help) usage; exit 0 ;;
        -S | --sshlogin) hosts+=(--sshlogin "$2"); shift ;;
        --sshloginfile) hosts+=(--sshloginfile "$2"); shift ;;
        --transfer) transfer=1 ;;
        --renderer) renderer=$2; shift ;;
        -j | --jobs) jobs=$2; shift ;;
        --timeout) timeout=$2; shift ;;
        --resume) set_action resume ;;
        --plan) set_action plan ;;
        --merge) set_action merge ;;
        --slice) set_action slice; slice=$2; shift ;;
        --preset) [ -f "$2" ] || die "no preset file '$2'"; preset=$(realpath -- "$2"); shift ;;
        --param | --format | --bits) pass+=("$1" "$2"); shift ;;
        -*) die "unknown option '$1' (--help lists them)" ;;
        *) folders+=("$1") ;;
    esac
    shift
done
[ ${#folders[@]} -eq 2 ] || { usage >&2; exit 2; }
[ -z "$timeout" ] || [[ "$timeout" =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--timeout expects seconds, not '$timeout'"
[ -d "${folders[0]}" ] || die "no input folder '${folders[0]}'"
if ! [[ "$slice" =~ ^([0-9]+)/([1-9][0-9]*)$ ]] || [ "${BASH_REMATCH[1]}" -ge "${BASH_REMATCH[2]}" ]; then
    die "--slice expects K/N with K from 0 to N-1, not '$slice'"
fi
INPUTS=$(realpath -- "${folders[0]}")
OUTPUTS=$(realpath -m -- "${folders[1]}")
# An output written into the input tree would be taken for an input by the next run, and with
# --transfer could even replace one.
case "$OUTPUTS/" in "$INPUTS/"*) die "the output folder cannot be inside the input folder" ;; esac
case "$INPUTS/" in "$OUTPUTS/"*) die "the input folder cannot be inside the output folder" ;; esac
STATE=$OUTPUTS/.orlenta-cluster
command -v parallel >/dev/null || die "GNU parallel is not installed (Debian: apt install parallel)"
command -v jq >/dev/null || die "jq is not installed (Debian: apt install jq)"

# The settings as one line, kept with the file list: a resumed run or a slice must render
# with the same ones, or the outputs would not belong together.
settings=$(for word in ${preset:+--preset "$preset"} "${pass[@]}"; do printf '%q ' "$word"; done)

# --- the file list ----------------------------------------------------------------------------
plan() {
    # Settings are checked once here, where the renderer may be missing (only on the hosts).
    if command -v "$renderer" >/dev/null; then
        local complaint
        complaint=$("$renderer" --jobs 1 --seconds 0.01 ${preset:+--preset "$preset"} "${pass[@]}" 2>&1 >/dev/null) ||
            die "${complaint#orlenta-render: }"
    fi
    rm -rf "$STATE"
    mkdir -p "$STATE"
    (cd "$INPUTS" && find -L . -name '.?*' -prune -o -name $'*[\t\n]*' \
        -fprintf /dev/stderr 'render-cluster: %p is left out: its name holds a tab or a line break\n' \
        -o -type f -print) | sed 's|^\./||' |
        grep -iE "\.(${AUDIO_EXTENSIONS// /|})\$" | LC_ALL=C sort >"$STATE/files" || true
    [ -s "$STATE/files" ] || { rm -rf "$STATE"; die "no audio files under $INPUTS"; }
    echo "$settings" >"$STATE/settings"
    printf '%s' "$preset" >"$STATE/preset"
    echo "render-cluster: $(wc -l <"$STATE/files") files to render from $INPUTS" >&2
}

check_plan() {
    [ -f "$STATE/files" ] || die "no earlier run in $OUTPUTS (start one without --resume, or with --plan)"
    local saved
    saved=$(cat "$STATE/settings")
    [ "$saved" = "$settings" ] || die "the run in $OUTPUTS used other settings: ${saved:-none}"
}

# --- rendering --------------------------------------------------------------------------------
render_slice() {
    local k=${slice%/*} n=${slice#*/} name=${slice/\//-of-}
    local joblog=$STATE/joblog-$name
    # Failed jobs (interrupted, or a host or renderer that failed) leave the log, so that
    # --resume runs them again along with the files no job took. GNU parallel's --resume-failed
    # means the same, but cannot read its log back once an sshlogin holds a space
    # ("ssh -p 2222 host").
    if [ -f "$joblog" ]; then
        awk -F'\t' 'NR == 1 || ($7 == 0 && $8 == 0)' "$joblog" >"$joblog.new" && mv "$joblog.new" "$joblog"
    fi
    local options=(--will-cite --colsep '\t' --joblog "$joblog" --resume -q --env orlenta_cluster_job "${hosts[@]}")
    [ -z "$jobs" ] || options+=(-j "$jobs")
    [ -z "$timeout" ] || options+=(--timeout "$timeout")
    if [ -t 2 ]; then options+=(--bar); fi
    if [ "$transfer" = 1 ]; then
        options+=(--workdir ... --transferfile "$INPUTS/./{2}" --return "$OUTPUTS/./{2//}/" --cleanup)
        # GNU parallel quotes the paths it hands to rsync itself; rsync 3.2.4 and later would
        # quote them a second time, and a folder name with a space would not come back.
        export RSYNC_OLD_ARGS=1 RSYNC_PROTECT_ARGS=0
        [ -z "$preset" ] || options+=(--transferfile "$(dirname -- "$preset")/./$(basename -- "$preset")")
    fi
    export -f orlenta_cluster_job
    # Each slice has its own job log and report file, so that array tasks never share one.
    awk -v k="$k" -v n="$n" '(NR - 1) % n == k { printf "%d\t%s\n", NR - 1, $0 }' "$STATE/files" |
        parallel "${options[@]}" orlenta_cluster_job '{1}' '{2}' "$renderer" "$transfer" "$INPUTS" "$OUTPUTS" \
            "$preset" "${pass[@]}" >>"$STATE/reports-$name" || true
}

# --- the merged report ------------------------------------------------------------------------
# One document like orlenta-render --json's, with every listed file in input order: its own
# report with this machine's paths, or, for a file no job finished, the reason from the job log.
merge() {
    {
        sed 's/^/F\t/' "$STATE/files"
        cat "$STATE"/reports-* 2>/dev/null | sed 's/^/R\t/'
        cat "$STATE"/joblog-* 2>/dev/null | sed 's/^/J\t/'
    } | jq -R -n --arg inputs "$INPUTS" --arg outputs "$OUTPUTS" --arg timeout "$timeout" \
        --rawfile preset "$STATE/preset" '
        [inputs | split("\t")] as $lines
        | [$lines[] | select(.[0] == "F") | .[1:] | join("\t")] as $files
        | (reduce ($lines[] | select(.[0] == "R") | [.[1], (.[2:] | join("\t") | try fromjson catch null)]
                   | select(.[1] | type == "object" and .interrupted == false and (.files | length) == 1))
              as [$i, $report] ({}; .[$i] = $report))
          as $reports
        | (reduce ($lines[] | select(.[0] == "J" and .[1] != "Seq")
                   | [(.[9] | split(" ")[1]),
                      {host: .[2], runtime: (.[4] | gsub(" "; "") | tonumber), exit: .[7], signal: .[8]}])
              as [$i, $job] ({}; .[$i] = $job))
          as $jobs
        | [range($files | length) | tostring] as $indices
        | (first($indices[] | $reports[.] // empty) // {}) as $any
        | [$indices[] as $i | ($files[$i | tonumber]) as $rel
           | ($rel | split("/") | .[:-1] | map(. + "/") | join("")) as $dir
           | if $reports[$i] then
                 $reports[$i].files[0]
                 | .input = "\($inputs)/\($rel)"
                 | if .output then .output = "\($outputs)/\($dir)\(.output | split("/") | last)" else . end
             else
                 {input: "\($inputs)/\($rel)", status: "error",
                  error: ($jobs[$i] as $job
                          | if $job == null then "not rendered: the run stopped before this file"
                            elif $timeout != "" and $job.signal != "0" and $job.runtime >= ($timeout | tonumber) then
                                "not rendered: the job on \($job.host) took longer than --timeout \($timeout) s"
                            elif $job.signal != "0" then "not rendered: the job on \($job.host) was stopped by signal \($job.signal)"
                            else "not rendered: the job on \($job.host) ended with exit code \($job.exit)" end)}
             end] as $entries
        | ([$entries[] | select(.status != "ok")] | length) as $failed
        | {program: ($any.program // "orlenta-render"), version: $any.version,
           preset: (if $preset == "" then null else $preset end), parameters: ($any.parameters // {}),
           blockSize: $any.blockSize,
           interrupted: ([$indices[] | select($reports[.] == null)] | length > 0),
           processed: (($entries | length) - $failed), failed: $failed, files: $entries}' >"$STATE/report.json"
    jq -r '(.files[] | select(.status != "ok") | "render-cluster: \(.input): \(.error)"),
           "render-cluster: \(.processed) of \(.files | length) files rendered"
           + if .interrupted then "; --resume renders those not rendered" else "" end' "$STATE/report.json" >&2
    cat "$STATE/report.json"
    exit "$(jq 'if .failed == 0 then 0 else 1 end' "$STATE/report.json")"
}

case $action in
    plan) plan ;;
    merge) [ -f "$STATE/files" ] || die "no run in $OUTPUTS to merge"; merge ;;
    slice) check_plan; render_slice ;;
    resume) check_plan; render_slice; merge ;;
    run) plan; render_slice; merge ;;
esac
