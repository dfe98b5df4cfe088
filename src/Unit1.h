// The main window: the catalogue tree of dream keywords on the left, the interpretation
// pane on the right, and a menu of four commands that open pages of the companion site.
#pragma once

#include <QMainWindow>

class DbConnection;
class DbQuery;
class QAction;
class QPlainTextEdit;
class TFindField;
class TMenuBar;
class TTreeNode;
class TTreeView;

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);

    TMenuBar* MainMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;
    TTreeView* TreeView1;
    DbConnection* ADOConnection1;
    DbQuery* ADOQuery1;
    QPlainTextEdit* RichEdit1;
    // Beyond the designed parts: the tree's find field, closed until asked for.
    TFindField* Find1;

    void FormClose(QObject* Sender);
    void N1Click(QObject* Sender);
    void N2Click(QObject* Sender);
    void N3Click(QObject* Sender);
    void N4Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    TTreeNode* fathernode(const QString& text) const;
    void TreeView1Click(QObject* Sender);

    // The introduction the pane holds until the first lookup.
    static QString Introduction();

protected:
    void closeEvent(QCloseEvent* event) override;
};
