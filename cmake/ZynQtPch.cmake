# Precompiled Qt headers. Parsing Qt's headers was two thirds of the compile
# of each Qt test program and a fifth of each object of the Qt programs.

# The Qt and standard headers that most Qt sources of the suite include.
set(ZYN_QT_PCH_HEADERS
  <QtCore> <QApplication> <QWidget> <QMainWindow> <QDialog> <QAction> <QMenu> <QToolButton>
  <QLabel> <QLineEdit> <QMessageBox> <QTreeView> <QTableView> <QPainter>
  <algorithm> <cmath> <functional> <map> <memory> <string> <vector>)

# zyn_qt_pch(<target>): <target> precompiles those headers for its own sources.
function(zyn_qt_pch target)
  target_precompile_headers(${target} PRIVATE ${ZYN_QT_PCH_HEADERS})
endfunction()

# zyn_qt_test_pch(<holder> <libraries>...): an empty test program, linked as
# the Qt test programs of its folder are so that it is compiled with their
# flags, which precompiles the headers once for all of them; each test
# program then takes them with target_precompile_headers(REUSE_FROM <holder>).
function(zyn_qt_test_pch holder)
  add_executable(${holder} ${PROJECT_SOURCE_DIR}/cmake/qt_pch_holder.cpp)
  set_target_properties(${holder} PROPERTIES AUTOMOC ON)
  target_link_libraries(${holder} PRIVATE ${ARGN})
  target_precompile_headers(${holder} PRIVATE <QtTest> ${ZYN_QT_PCH_HEADERS})
endfunction()

# zyn_qt_test_found(): after find_package(Qt5 COMPONENTS Test). Qt's test
# module defines the build folder's absolute path for QFINDTESTDATA, which
# no test uses; it made every test object differ with the clone's path, so
# that the compiler cache never served a new clone's test programs.
function(zyn_qt_test_found)
  get_target_property(defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
  set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
endfunction()
