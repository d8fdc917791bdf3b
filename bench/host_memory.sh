# Sourced by the timing scripts. On a virtual machine whose kernel hands
# free memory back to the host (free page reporting), every page the page
# cache takes anew may cost a fault in the host first, and a 100 MB copy
# then takes anywhere from 50 to 400 ms: the figures measure the host. Says
# so, with the remedy, before any timing.
warn_host_memory() {
  local param=/sys/module/page_reporting/parameters
  [ -r "$param/page_reporting_order" ] || return 0
  local order reported
  order=$(cat "$param/page_reporting_order")
  reported=$(cat "$param/reported_kib" 2>/dev/null || echo 0)
  # Orders above the kernel's largest (10 here) report nothing.
  if [ "$order" -le 10 ] && [ "$reported" -gt 0 ]; then
    echo "note: this kernel reports free memory to the host (page_reporting_order=$order," \
      "$((reported / 1024)) MiB so far): times will swing. To steady them, as root:" \
      "echo 11 > $param/page_reporting_order, then touch most of the memory once" \
      "(docs/measurements/fresh-inputs.md)." >&2
  fi
}
