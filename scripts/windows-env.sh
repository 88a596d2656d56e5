# Sourced by the Windows scripts: the cache folder and the package installer.
#   GLYPHER_CACHE   where the Windows build keeps what outlives a clean tree
#                   (Qt for mingw, GoogleTest for mingw); default the user's cache
glypher_cache=${GLYPHER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glypher}
mkdir -p "$glypher_cache"
glypher_install() { bash scripts/deps.sh only "$@"; }
