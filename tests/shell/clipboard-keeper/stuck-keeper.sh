#!/bin/sh
# A keeper that never reads its text nor reports: the hand-over must give up
# by its deadline and stop it. Leaves its pid where the test says.
echo $$ >"${STUCK_KEEPER_PIDFILE:?}"
exec sleep 600
