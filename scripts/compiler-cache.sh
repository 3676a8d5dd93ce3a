# Sourced by the build scripts: ccache for every build, kept outside the
# tree (ccache's own folder, ~/.cache/ccache), so that a later run or another
# clone on the same machine compiles only what changed. Paths under the tree
# are hashed relative to it, so clones in different folders share entries.
# Sets cache_flags, the CMake options that use it (none without ccache).
cache_flags=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cache_flags=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
