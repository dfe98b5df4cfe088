// The catalogue tree's model, checked by Qt's model tester while the window loads a
// dictionary, while nodes are added one by one and while a label is edited.
#include "Unit1.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestTreeModel : public QObject {
    Q_OBJECT

private slots:
    void modelTesterFindsNoFault() {
        ProgramFolder program;
        program.MakeDatabase(DreamTable({{"1", "动物类", "蛇", "x"},
                                         {"2", "人物类", "老师", "y"},
                                         {"3", "动物类", "猫", "z"},
                                         {"4", "null", "null", "null"},
                                         {"5", "动物类", "蛇", "again"}}));
        RecordingApplication application(program.Exe());
        TForm1 form;
        QAbstractItemModel* model = form.TreeView1->model();
        // Creating the tester before the load lets it watch every signal the load emits, and in
        // QtTest mode any inconsistency it finds fails this test.
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        application.HandleEvent([&] { form.FormCreate(&form); }); // one batch, one reset
        // An empty list means no error box was shown, so the "null" row and the repeated 蛇 row
        // load without complaint.
        QCOMPARE(application.boxes, QList<QStringList>());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->rowCount(model->index(0, 0)), 3);

        // Adding a new category makes four top-level rows, and adding 龙 under TopLevel(0) gives
        // the first category four children, so TopLevel(0) is model row 0.
        TTreeNode* category = form.TreeView1->AddNode(nullptr, QStringLiteral("新类"));
        form.TreeView1->AddNode(category, QStringLiteral("新词"));
        form.TreeView1->AddNode(form.TreeView1->TopLevel(0), QStringLiteral("龙"));
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->rowCount(model->index(0, 0)), 4);

        const QModelIndex keyword = model->index(1, 0, model->index(0, 0));
        // An edit through the model must reach the node's own text.
        QVERIFY(model->setData(keyword, QStringLiteral("改过的"), Qt::EditRole));
        QCOMPARE(form.TreeView1->TopLevel(0)->Child(1)->Text(), QStringLiteral("改过的"));
        // Only the edit role is writable, so a decoration write is refused.
        QVERIFY(!model->setData(keyword, QStringLiteral("x"), Qt::DecorationRole));
        // The model has one column, and rows past the end give no index.
        QVERIFY(!model->index(0, 1).isValid());
        QVERIFY(!model->index(9, 0).isValid());
    }
};

QTEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
