// placeholder
#include <QtTest>
class HierarchyActionsTest : public QObject { Q_OBJECT };
QTEST_MAIN(HierarchyActionsTest)
#include "hierarchy_actions_test.moc"
