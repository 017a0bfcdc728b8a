# Sourced by window scripts that print: a private cupsd on a free loopback port with its own folders
# under $dir, file queues made by lpadmin, and CUPS_SERVER naming it for the program and the clients.
# The caller's EXIT trap ends it with `stop_cupsd`.
start_cupsd() {
  local c=$dir/cups port
  mkdir -p "$c"/server/ppd "$c"/server/ssl "$c"/spool/tmp "$c"/cache "$c"/state/certs "$c"/log "$c"/out
  chmod 755 "$dir"
  chmod -R 755 "$c"  # filters and backends run as lp
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '%s\n' "Listen 127.0.0.1:$port" 'LogLevel warn' 'DefaultAuthType None' 'Browsing Off' 'WebInterface No' \
    'MaxJobs 0' 'PreserveJobHistory No' '<Location />' 'Order allow,deny' 'Allow all' '</Location>' \
    '<Policy default>' '<Limit All>' 'Order deny,allow' '</Limit>' '</Policy>' >"$c/server/cupsd.conf"
  printf '%s\n' "ServerRoot $c/server" "RequestRoot $c/spool" "TempDir $c/spool/tmp" "CacheDir $c/cache" \
    "StateDir $c/state" "ErrorLog $c/log/error_log" "AccessLog $c/log/access_log" "PageLog $c/log/page_log" \
    'FileDevice Yes' 'SystemGroup root' 'Sandboxing Relaxed' 'ServerBin /usr/lib/cups' 'DataDir /usr/share/cups' \
    >"$c/server/cups-files.conf"
  /usr/sbin/cupsd -f -c "$c/server/cupsd.conf" -s "$c/server/cups-files.conf" &
  cupsd=$!
  export CUPS_SERVER=127.0.0.1:$port
  cups_out=$c/out
  for _ in $(seq 500); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0; sleep 0.02; done
  fail "cupsd did not listen on $CUPS_SERVER"
}
stop_cupsd() { [ -z "${cupsd:-}" ] || { kill -CONT "$cupsd"; kill "$cupsd"; wait "$cupsd"; } 2>/dev/null || true; }
# A queue writing each job to $cups_out/NAME.pdf: add_queue NAME
add_queue() {
  lpadmin -p "$1" -E -v "file:$cups_out/$1.pdf" -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
}
# Waits up to thirty seconds until the queue holds no job: its file is then complete.
queue_done() {
  for _ in $(seq 600); do [ -z "$(lpstat -o "$1" 2>/dev/null)" ] && [ -s "$cups_out/$1.pdf" ] && return 0; sleep 0.05; done
  fail "$1 did not finish its job"
}
# The words of the queue's last output, one line.
printed_words() { pdftotext "$cups_out/$1.pdf" - | tr -s ' \n\f' ' ' | sed 's/ $//'; }
