#!/usr/bin/env bash
# A print scheduler of our own, never the machine's: private-cupsd.sh start DIR | stop DIR
# "start" writes its configuration below DIR, starts cupsd listening on DIR/cups.sock and
# prints the line to export (CUPS_SERVER=...). "stop" ends it by its process id and returns
# once it has ended (at most 5 s, then it is killed), so that its folder can be removed.
set -euo pipefail
action=$1
dir=$(realpath -m "$2")
case "$action" in
start)
    mkdir -p "$dir"/{spool,tmp,cache,run,log}
    chmod 755 "$dir"
    cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing Off
# A login, where a policy asks for one, is Basic: checked against the system's users.
DefaultAuthType Basic
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
# A queue given this policy (lpadmin -o printer-op-policy=login) wants a login for its jobs.
<Policy login>
  <Limit Create-Job Print-Job Print-URI Send-Document Validate-Job>
    AuthType Basic
    Require valid-user
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/run
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
Sandboxing Relaxed
PeerCred Off
CONF
    /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >/dev/null 2>&1 &
    echo $! > "$dir/cupsd.pid"
    for _ in $(seq 200); do [ -S "$dir/cups.sock" ] && break; sleep 0.025; done
    [ -S "$dir/cups.sock" ] || { echo "cupsd did not start" >&2; exit 1; }
    echo "CUPS_SERVER=$dir/cups.sock"
    ;;
stop)
    [ -f "$dir/cupsd.pid" ] || exit 0
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || exit 0
    # The scheduler writes its state and logs as it ends: whoever removes the folder after us
    # would race it.
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.025; done
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.025; done
    ;;
*)
    echo "usage: private-cupsd.sh start|stop DIR" >&2
    exit 2
    ;;
esac
