# Sourced by the arcpack benchmark scripts: best_of_3 COMMAND... prints the best wall time of
# three runs of COMMAND in seconds (its standard output thrown away).
best_of_3() {
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%s' "$best"
}
