// Shared test fixtures: a folder laid out like an installed program with a dictionary
// made from SQL, a recorder for error boxes and opened addresses, and the main window over
// such a folder.
#pragma once

#include "Unit1.h"
#include "dreamdb.h"
#include "platform/app/application.h"
#include "platform/errors/errors.h"
#include "platform/widgets/treeview.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <functional>

// A temporary folder holding a pretend executable and, when made, data/somra.dat. The
// executable's path and folder are spelt as the system gives them, with its separators.
class ProgramFolder {
public:
    QString Exe() const {
        return QDir::toNativeSeparators(dir_.filePath(QStringLiteral("somnarel")));
    }
    QString Folder() const { return QDir::toNativeSeparators(dir_.path()) + QDir::separator(); }
    QString Database() const { return dir_.filePath(QStringLiteral("data/somra.dat")); }

    // Writes the dictionary by running `sql` on a new database file, in one transaction.
    void MakeDatabase(const QString& sql) const {
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        QFile::remove(Database());
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(Database().toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const QString transaction = QStringLiteral("begin;") + sql + QStringLiteral("commit;");
        const int rc = sqlite3_exec(db, transaction.toUtf8().constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

    // Writes raw bytes as the dictionary file.
    void MakeFile(const QByteArray& bytes) const {
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        QFile file(Database());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Every file below the folder with a hash of its bytes, to show nothing was written.
    QMap<QString, QByteArray> Snapshot() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                files.insert(it.filePath(),
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    }

private:
    QTemporaryDir dir_;
};

// The message of the EError that `action` throws, or "<no error>".
inline QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

inline bool IsNumber(const QString& value) {
    bool ok = false;
    value.toLongLong(&ok);
    return ok;
}

// SQL for the dream table with rows of (id, jmlb, title, content); "null" and whole
// numbers are written as they are, everything else as a quoted string. The table has the
// dream table's columns, or `columns`, without types or constraints, so that it can hold
// what a foreign dictionary may: nulls, shared ids, text ids.
inline QString DreamTable(const QList<QStringList>& rows,
                          const QString& columns = dreamdb::Columns().join(u", ")) {
    QString sql = QStringLiteral("create table %1 (%2);")
                      .arg(QString::fromLatin1(dreamschema::Table), columns);
    for (const QStringList& row : rows) {
        QStringList values;
        for (const QString& value : row)
            values << (value == u"null" || IsNumber(value)
                           ? value
                           : u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'');
        sql += QStringLiteral("insert into %1 values (%2);")
                   .arg(QString::fromLatin1(dreamschema::Table), values.join(u", "));
    }
    return sql;
}

// An application object whose boxes and opened addresses are recorded, not shown.
class RecordingApplication : public TApplication {
public:
    explicit RecordingApplication(const QString& exe)
        : TApplication(exe) {
        errorPresenter = [this](const QString& caption, const QString& text) {
            boxes << QStringList{caption, text};
        };
        urlOpener = [this](const QString& address) { addresses << address; };
    }
    QList<QStringList> boxes;
    QStringList addresses;
};

// The main window over a dictionary in a program folder of its own, for the window tests:
// SetUp() before each test and TearDown() after it.
class WindowFixture {
protected:
    ProgramFolder* program = nullptr;
    RecordingApplication* application = nullptr;
    TForm1* form = nullptr;

    void SetUp() {
        program = new ProgramFolder;
        application = new RecordingApplication(program->Exe());
    }
    void TearDown() {
        delete form;
        form = nullptr;
        delete application;
        delete program;
    }

    // Builds the window over a dictionary made from `sql` and runs its creation handler.
    void Create(const QString& sql) {
        if (!sql.isEmpty())
            program->MakeDatabase(sql);
        form = new TForm1;
        application->HandleEvent([this] { form->FormCreate(form); });
    }

    // The window shown and active, with the keyboard in the tree.
    void ShowActive() {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form->TreeView1);
    }
};
