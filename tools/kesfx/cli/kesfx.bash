# Bash completion for kesfx: commands, options, effects, and the parameter
# names of the effect on the command line (asked of kesfx itself).
_kesfx()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local kesfx=${COMP_WORDS[0]}
    local valued="--set -o --progress-file --work --time-step --fps --frames --frame-count --cache-mb --codec
                  --jobs --chunks --cpus-per-task --sbatch"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "list info render farm join panel demo --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} options
    case $command in
    list | info) options="--json" ;;
    render) options="--set --time-step --fps --frames --frame-count --force -y --quiet --progress-file
                     --cache-mb --codec --jobs --allow-damaged" ;;
    farm) options="--set --time-step --fps --frames --force -y --cache-mb --codec
                   --chunks --cpus-per-task --sbatch --work --wait --dry-run --allow-damaged" ;;
    join) options="--fps --codec --force -y" ;;
    panel) options="--set -o --force -y" ;;
    *) options="" ;;
    esac
    # The words before this one that are neither options nor their values
    # (bash splits NAME=VALUE at the "="): the first names the effect.
    local i word positional=() after_option=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [ "$word" = "=" ]; then
            ((i++))
        elif [ $after_option -eq 1 ]; then
            after_option=0
        elif [[ " ${valued//$'\n'/ } " == *" $word "* ]]; then
            after_option=1
        elif [[ $word != -* ]]; then
            positional+=("$word")
        fi
    done
    case $prev in
    --set)
        # NAME= for each parameter and checkbox label, blanks removed: kesfx
        # compares names without them.
        local names
        names=$("$kesfx" info "${positional[0]}" --json 2>/dev/null |
            sed -n 's/^ *"\(name\|label\)": "\(.*\)",\{0,1\}$/\2/p' | sed 's/\\t//g; s/ //g' | grep -v '^$')
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$names" -S = -- "$cur"))
        compopt -o nospace 2>/dev/null
        return ;;
    -o | --progress-file | --work)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --time-step | --fps | --frames | --frame-count | --cache-mb | --codec | --jobs | --chunks | --cpus-per-task | --sbatch | =)
        return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
    info | render | farm | panel)
        if [ ${#positional[@]} -eq 0 ]; then
            COMPREPLY=($(compgen -W "$("$kesfx" list 2>/dev/null | awk '{ print $1 }')" -- "$cur"))
            return
        fi ;;
    list) return ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _kesfx kesfx
