#!/usr/bin/env bash
# The naming check must fail on each kind of violation and pass on a clean
# tree, framework names and constructors included.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check-fixture.sh" "$1"

tree() {  # a minimal tree that follows the rule
  rm -rf "$WORK/t" && mkdir -p "$WORK/t"/{kb,app/ui,tests,tools/robot}
  cd "$WORK/t"
  cat >kb/Store.h <<'H'
class Store {
public:
    explicit Store(int size);
    bool hasRecord(int id) const;
    static Store *openStore();
};
H
  printf 'Store::Store(int size) {}\nbool Store::hasRecord(int id) const { return id > 0; }\n' >kb/Store.cpp
  printf 'class MainDialog : public QDialog {\n    void paintEvent(QPaintEvent *) override;\n};\n' >app/ui/MainDialog.h
  printf 'class Fixture : public ::testing::Test {\n    void SetUp() override {}\n};\n' >tests/test_store.cpp
  printf 'int main() { return Store(1).hasRecord(2) ? 0 : 1; }\n' >tools/robot/main.cpp
}

tree; expect 0 "a clean tree"
tree; echo 'class CStore {};' >>kb/Store.h; expect 1 "a class with the MFC prefix"
tree; echo 'class AboutDlg : public QDialog {};' >>app/ui/MainDialog.h; expect 1 "a Dlg class"
tree; echo '    bool HasRecord(int id) const;' >>kb/Store.h; expect 1 "a PascalCase method"
tree; echo 'void Store::OpenAll() {}' >>kb/Store.cpp; expect 1 "a PascalCase definition"
tree; echo 'static QString ReadText(const QString &path);' >>kb/Store.cpp; expect 1 "a PascalCase free function"
tree; touch kb/store_helpers.cpp; expect 1 "a lower-case file name"
tree; touch app/ui/CMainDlg.cpp; expect 1 "a file named with the class prefix"
echo "every violation was caught"
