# bash completion of otdrmeas: its commands, each command's long options,
# and file names (trace files, plots) everywhere else.
_otdrmeas() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="info loss event orl saturation events analyse link report simulate demo"
    local output="--json --csv --plot --help"

    # Options that take a value other than a file name: nothing to offer,
    # but the presets for --limits (a file name is offered too).
    case $prev in
        --limits)
            # shellcheck disable=SC2207
            COMPREPLY=($(compgen -W "tia-568.3-d iec-14763-3 long-haul" -- "$cur"))
            return
            ;;
        -j | --jobs | --thresholds | --splice | --connector | --length | --range | --spacing | --pulse | \
            --attenuation | --start-level | --noise | --backscatter | --seed | --launch | --receive | --wavelength | \
            --bend-threshold)
            return
            ;;
    esac

    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case " $commands " in *" $word "*)
            command=$word
            break
            ;;
        esac
    done

    local options
    case $command in
        "")
            # shellcheck disable=SC2207
            COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
            return
            ;;
        loss | event) options="--two-point $output" ;;
        events) options="--jobs --two-point --analyse --limits $output" ;;
        analyse) options="--jobs --thresholds --write --limits $output" ;;
        link) options="--pair --launch --receive --bend-threshold --analyse --jobs --two-point $output" ;;
        report) options="--output --limits --analyse --jobs --json --csv --help" ;;
        simulate)
            options="--output --splice --connector --length --range --spacing --pulse --attenuation"
            options+=" --start-level --noise --backscatter --wavelength --seed --no-event-table --far-end $output"
            ;;
        demo) options="--keep $output" ;;
        *) options=$output ;;
    esac
    if [[ $cur == -* ]]; then
        # shellcheck disable=SC2207
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
    # Otherwise nothing here: bash falls back to file names (-o default).
}
complete -o default -F _otdrmeas otdrmeas
