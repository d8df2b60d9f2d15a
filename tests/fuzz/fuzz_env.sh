# Shared by scripts/test-fuzz and scripts/fuzz-long (sourced, with $root set):
# the targets, the largest input each takes, and the fuzz build.

fuzz_dir=$root/build/fuzz
fuzz_targets=(fuzz_blocks fuzz_compose fuzz_query fuzz_product_match fuzz_settings_file)

# Undefined behaviour stops the run in every library, not just in the targets.
fuzz_flags="-fno-sanitize-recover=undefined"

# The largest input a target is given. The blocks need room for both blocks
# (11444 bytes) and some payload behind them; the composer's inputs stay small
# enough that a page of repeated tags cannot ask for more memory than a run may
# use.
fuzz_max_len() {
  case $1 in
    fuzz_blocks) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

# Configures (again when the flags changed) and builds the targets; false on failure.
fuzz_build() {
  local stamp=$fuzz_dir/fuzz-flags.stamp
  mkdir -p "$fuzz_dir"
  if [ ! -f "$fuzz_dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$fuzz_flags" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLARKSPAN_FUZZ=ON -DLARKSPAN_TESTS=OFF \
      -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$fuzz_flags" >"$fuzz_dir/configure.log" 2>&1 || return 1
    echo "$fuzz_flags" >"$stamp"
  fi
  ninja -C "$fuzz_dir" -j2 "${fuzz_targets[@]}" >"$fuzz_dir/build.log" 2>&1
}

# Runs one target on a corpus folder for the given seconds; the log goes to
# $fuzz_dir/<target>.log. Fails on a crash, a leak, a timeout, running out of
# memory, or undefined behaviour reported anywhere.
fuzz_run() {
  local target=$1 corpus=$2 seconds=$3
  local log=$fuzz_dir/$target.log
  "$fuzz_dir/$target" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" \
    -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz_dir/$target-" "$corpus" >"$log" 2>&1 || return 1
  ! grep -q "runtime error:" "$log"
}

# Executions and corpus size of the last run of a target, for the summary.
fuzz_stats() {
  local log=$fuzz_dir/$1.log corpus=$2
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "${runs:-?} runs, $(find "$corpus" -type f | wc -l) inputs"
}
