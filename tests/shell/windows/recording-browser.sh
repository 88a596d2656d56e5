#!/bin/sh
# Stands in for the web browser in tests: appends its arguments, one per line,
# to the file named by GLYPHER_BROWSER_LOG.
for argument in "$@"; do
  printf '%s\n' "$argument" >> "$GLYPHER_BROWSER_LOG"
done
