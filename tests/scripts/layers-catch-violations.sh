#!/usr/bin/env bash
# The layer check must fail on each kind of violation and pass on a clean
# tree: a table that lets everything through would be worthless. The table
# is the tree's own CMakeLists.txt.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check-fixture.sh" "$1"

tree() {  # a minimal tree that follows the layers
  rm -rf "$WORK/t" && mkdir -p "$WORK/t"/{base,kb,text,answer,app/ui,tools/robot,tools/chatsim,testing}
  cd "$WORK/t"
  echo '#include "base/Interfaces.h"' >kb/Store.h
  echo '#include "kb/Store.h"' >answer/Search.h
  printf '#include "answer/Search.h"\n#include <QString>\n' >app/Robot.h
  printf '#include "app/Robot.h"\n#include <QWidget>\n' >app/ui/Window.h
  echo '#include "testing/ModelDesktop.h"' >tools/chatsim/main.cpp
  echo '#include "app/Robot.h"' >tools/robot/main.cpp
  echo '#include "base/Interfaces.h"' >text/Words.h
  cat >CMakeLists.txt <<'CMAKE'
sabeli_library(base PUBLIC Qt6::Core)
sabeli_library(kb PUBLIC sabeli_base
  PRIVATE SQLite::SQLite3)
sabeli_library(text PUBLIC sabeli_base)
sabeli_library(answer PUBLIC sabeli_base sabeli_kb PRIVATE sabeli_text)
sabeli_library(app PUBLIC sabeli_answer)
if(SABELI_WIDGETS)
  sabeli_library(app/ui PUBLIC sabeli_app Qt6::Widgets)
endif()
CMAKE
}

tree; expect 0 "a clean tree"
tree; echo '#include "answer/Search.h"' >>kb/Store.h; expect 1 "kb including answer"
tree; echo '#include "app/ui/Window.h"' >>app/Robot.h; expect 1 "core including a window header"
tree; echo '#include <QDialog>' >>app/Robot.h; expect 1 "core including a widget header"
tree; echo '#include "nowhere/Thing.h"' >>kb/Store.h; expect 1 "an include of no library folder"
tree; echo '#include "testing/ModelDesktop.h"' >>tools/robot/main.cpp; expect 1 "a program using a test stand-in"
tree; sed -i 's/^sabeli_library(text PUBLIC sabeli_base/&\n  sabeli_answer/' CMakeLists.txt; expect 1 "a library linking upwards"
tree; echo '#include "text/Words.h"' >>kb/Store.h; expect 1 "kb including a lower folder it does not link"
tree; echo '#include "text/Words.h"' >>app/Robot.h; expect 1 "app including what answer links only privately"
tree; echo '#include "text/Words.h"' >>answer/Search.h; expect 0 "answer including what it links privately"
tree; printf 'target_link_libraries(sabeli_kb PRIVATE sabeli_text)\n' >>CMakeLists.txt
echo '#include "text/Words.h"' >>kb/Store.h; expect 1 "a link added after its library, to one declared later"
tree; bash "$CHECK" --table "$WORK/t" >"$WORK/out"
for row in '| `app/` | answer base kb |' '| `app/ui/` | answer app base kb |' '| `base/` | nothing of the other layers |'; do
  grep -qxF "$row" "$WORK/out" || { echo "FAIL: the printed table has no row $row"; cat "$WORK/out"; exit 1; }
done
echo "every violation was caught"
