# bash completion of otdrmeas: its commands, each command's long options,
# and file names (trace files, plots) everywhere else.
_otdrmeas() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="info loss event orl saturation events analyse link simulate demo"
    local output="--json --csv --plot --help"

    # Options that take a value other than a file name: nothing to offer.
    case $prev in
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
        events) options="--jobs --two-point --analyse $output" ;;
        analyse) options="--jobs --thresholds --write $output" ;;
        link) options="--pair --launch --receive --bend-threshold --analyse --jobs --two-point $output" ;;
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
