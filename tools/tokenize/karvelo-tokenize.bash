# bash completion for karvelo-tokenize

_karvelo_tokenize() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --mode) COMPREPLY=($(compgen -W 'default angle' -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W 'text json html' -- "$cur")); return ;;
        --color) COMPREPLY=($(compgen -W 'auto always never' -- "$cur")); return ;;
        --files-from) _filedir; return ;;
        --language) COMPREPLY=($(compgen -W 'generic c c++ auto' -- "$cur")); return ;;
        --jobs | -j | --special | --glob | -g | --max-token-size | --tab-width) return ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--mode= --special= --no-single-quotes --comments --blanks --language=
            --format= --tab-width= --count --jobs= --glob= --hidden --no-ignore --follow --binary --files-from=
            --null --color= --progress --no-progress --max-token-size= --help --version -j -g -0 -h -V' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
}
complete -F _karvelo_tokenize karvelo-tokenize
