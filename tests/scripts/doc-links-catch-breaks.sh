#!/usr/bin/env bash
# The link check must fail on each kind of broken link and pass on a sound
# set of documents: a check that lets everything through would be worthless.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check-fixture.sh" "$1"

tree() {  # a README and two documents whose links all work
  rm -rf "$WORK/t" && mkdir -p "$WORK/t/docs"
  cd "$WORK/t"
  printf '# Tool\n\nSee [the guide](docs/guide.md), [its part](docs/guide.md#the-main-window), [a site](https://example.org/x) and `[code](not/there.md)`.\n' >README.md
  printf '# The guide\n\n## The main window\n\n![The window](window.png)\n\nBack to [the start](../README.md) and [here](#the-guide).\n' >docs/guide.md
  touch docs/window.png
}

tree; expect 0 "sound documents"
tree; rm docs/window.png; expect 1 "a missing picture"
tree; echo 'And [gone](docs/gone.md).' >>README.md; expect 1 "a link to a missing file"
tree; echo 'And [gone](docs/guide.md#no-such-part).' >>README.md; expect 1 "a link to a missing heading"
tree; echo 'And [gone](#nowhere "a title").' >>docs/guide.md; expect 1 "a link to a missing heading of the same document"
echo "every broken link was caught"
