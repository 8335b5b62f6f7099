// The program on fakes with its real main window, for driving the rule dialogs
// as a user does: open them from the window, click and type in them.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <chrono>
#include <functional>

#include "app/program.h"
#include "support/program_fixture.h"
#include "support/qt_events.h"
#include "ui/mainwindow/frmmain.h"
#include "ui_frmmain.h"

namespace popsweep::test {

class DialogFixture : public ProgramFixture {
protected:
    frmmain& start() {
        program_ = std::make_unique<Program>(dir.path(), ports());
        program_->Begin({});
        window = std::make_unique<frmmain>(program_->commands());
        window->setTrayAvailability([] { return true; });
        program_->LoadMainWindow(*window);
        return *window;
    }
    // Lets deleteLater and queued calls run.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    static void ClickRow(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    static void DoubleClickRow(QListWidget* list, int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    static QStringList Entries(QListWidget* list) {
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
        return entries;
    }
    QStringList rules() { return Entries(window->ui().lsttoclose); }

    std::unique_ptr<frmmain> window;
};

}  // namespace popsweep::test
