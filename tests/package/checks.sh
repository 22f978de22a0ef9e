# The helpers of the package checks, sourced by each: fail reports one failed
# check and lets the others run; finish ends the script with all of them.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish MESSAGE: exit 1 after any failure, else say MESSAGE and exit 0.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
  fi
  echo "$1"
  exit 0
}
