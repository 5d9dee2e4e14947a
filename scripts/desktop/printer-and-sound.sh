# The printer and the sound sink of the headless desktops (scripts/headless-desktop and
# scripts/headless-wayland-desktop), sourced by both: a private CUPS server with a cups-pdf
# queue "PDF" and an ALSA default PCM that writes what is played into files.
# The sourcing script provides say, failed, remember NAME PGID [root], wait_until, $state,
# $startup_timeout, as_root (the prefix that runs a command as root: empty for root) and
# cups_env (the prefix, starting with env, that gives the server its environment).

# A private CUPS server: its configuration, spool and logs live in the state folder and it
# listens on a socket there only. The cups-pdf backend must run as root and reads its settings
# from /etc/cups/cups-pdf-<name>.conf, <name> being taken from the device URI; a name of this run
# keeps other queues and other desktops untouched.
start_cups() {
  local cups=$state/cups
  "${as_root[@]}" mkdir -p "$cups"/{conf,state,cache,spool,log,cups-pdf-spool} || return 1
  "${as_root[@]}" tee "$cups/conf/cupsd.conf" >/dev/null <<EOF || return 1
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  "${as_root[@]}" tee "$cups/conf/cups-files.conf" >/dev/null <<EOF || return 1
ServerRoot $cups/conf
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
ErrorLog $state/logs/cups-error.log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
SystemGroup root
EOF
  cups_pdf_conf=/etc/cups/cups-pdf-kapturix-${state##*-}.conf
  "${as_root[@]}" tee "$cups_pdf_conf" >/dev/null <<EOF || return 1
Out $state/pdf
AnonDirName $state/pdf
Spool $cups/cups-pdf-spool
Log $state/logs
UserUMask 0022
LogType 3
EOF
  setsid "${as_root[@]}" "${cups_env[@]}" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh \
    "$state/cupsd.pid" cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" \
    >"$state/logs/cupsd.log" 2>&1 </dev/null &
  cups_launcher=$!
  remember cupsd $cups_launcher
  export CUPS_SERVER=$cups/cups.sock
}

# Removes per-run cups-pdf settings whose desktop is gone (left by a run that was killed).
remove_stale_cups_pdf_confs() {
  local conf out
  for conf in /etc/cups/cups-pdf-kapturix-*.conf; do
    [ -f "$conf" ] || continue
    out=$(awk '$1 == "Out" { print $2 }' "$conf")
    [ -n "$out" ] && [ ! -d "$(dirname "$out")" ] && "${as_root[@]}" rm -f "$conf"
  done
}

cups_pdf_ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

printer_installed() {
  command -v cupsd >/dev/null && command -v lpadmin >/dev/null && command -v lpstat >/dev/null &&
    [ -e /usr/lib/cups/backend/cups-pdf ] && [ -f "$cups_pdf_ppd" ]
}

cups_running() { [[ $(lpstat -r 2>/dev/null) == *"scheduler is running"* ]]; }

finish_cups() {
  local pid
  wait_until "the CUPS server" "$cups_launcher" test -s "$state/cupsd.pid"
  read -r pid <"$state/cupsd.pid"
  # cupsd runs as root when started through sudo; its own group is the one to stop.
  remember cupsd "$pid" 1
  wait_until "the CUPS server" "$pid" cups_running
  timeout "$startup_timeout" lpadmin -p PDF -E -v "cups-pdf:/kapturix-${state##*-}" \
    -P "$cups_pdf_ppd" -o printer-is-shared=false \
    -o pdftops-renderer-default=pdftocairo -o Label=0 -o TitlePref=1 \
    >>"$state/logs/cupsd.log" 2>&1 || failed "the PDF queue could not be created"
  timeout "$startup_timeout" lpadmin -d PDF >>"$state/logs/cupsd.log" 2>&1 ||
    failed "the PDF queue could not be made the default"
  export KAPTURIX_TEST_PDF_DIR=$state/pdf
}

# The default PCM writes the bytes it is given to a file and plays them to a null device, which
# does not keep real time, so a test sees the sound at once.
write_alsa_config() {
  cat >"$state/asound.conf" <<EOF
pcm.!default {
  type file
  slave.pcm { type null }
  file {
    @func concat
    strings [
      "$state/sound/"
      { @func getenv vars [ KAPTURIX_TEST_SOUND_TAG ] default "play" }
      "-%r-%c-%b.raw"
    ]
  }
  format "raw"
  # an existing file is kept and the next one numbered, so every play has a file of its own
  truncate false
}
EOF
  export ALSA_CONFIG_PATH=$state/asound.conf KAPTURIX_TEST_SOUND_DIR=$state/sound
}

# Removes what the printer left outside the run's folder, and its spool inside it.
stop_cups() {
  [ -n "${cups_pdf_conf:-}" ] && "${as_root[@]}" rm -f "$cups_pdf_conf"
  [ -n "${state:-}" ] && [ -d "$state/cups" ] && "${as_root[@]}" rm -rf "$state/cups"
  return 0
}
