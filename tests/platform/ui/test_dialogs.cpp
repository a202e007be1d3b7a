// The dialog seam, the guard at handler boundaries, the form base (modal results,
// close guard, modality) and the application object.

#include "application.h"
#include "dialogs.h"
#include "editors.h"
#include "form.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <stdexcept>

namespace {

// Records messages but shows windows for real, so a form's own modal loop runs.
class RealModalRecorder : public dialogs::RecordingHandler
{
public:
    // Unlike the plain recorder, which answers modal calls without showing anything, this one logs
    // the call and then really runs the dialog: a Form through its own runModal loop, and any
    // other dialog through dialogs::execModal.
    int modal(QDialog *dialog) override
    {
        // The entry is appended before the loop runs, so modals() counts a call even while its
        // window is still open.
        entries.append({Kind::Modal, dialog->objectName(), dialog});
        // qobject_cast gives null for a dialog that is not a Form, and that case falls through to
        // execModal.
        if (auto *form = qobject_cast<Form *>(dialog))
            return form->runModal();
        return dialogs::execModal(dialog);
    }
};

// Runs `step` inside the loop that is about to show `w`, once it is up and active.
void whenActive(QWidget *w, std::function<void()> step)
{
    // The single-shot timer is tied to w, so it is dropped if w is destroyed first, and it fires
    // only once an event loop runs, which is normally the modal loop that showing w is about to
    // start.
    QTimer::singleShot(0, w, [w, step] {
        // Runs the step even when activation never came, so the loop cannot hang;
        // the test's own checks then fail.
        (void)QTest::qWaitForWindowActive(w);
        // The step runs inside w's own loop, so anything that ends the window here, such as
        // setting a modal result, ends the showModal call that the test is waiting on.
        step();
    });
}

// Runs `act` on the message box about to be shown, then closes it.
void whenBoxShown(std::function<void(QMessageBox *)> act)
{
    // With no context object, the timer fires in whichever loop runs next, which is the message
    // box's own exec loop, and it polls there until a box is visible or qWaitFor times out.
    QTimer::singleShot(0, [act] {
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] {
            // If several visible boxes exist, the last one listed wins.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            return box != nullptr;
        });
        // When no box ever appeared, act never runs, so the values the test captured keep their
        // starting values and its comparisons fail instead of hanging.
        if (!box)
            return;
        act(box);
        // Accepting ends the box's loop, so the showMessage or showError call under test returns.
        box->accept();
    });
}

// A window with a text box (and a button) to tell whether it takes input.
struct Window {
    // The form is a member, so it is destroyed with the Window, along with every widget the layout
    // gave it.
    Form form;
    // The form owns the edit and the button through its layout, so these raw pointers stay valid
    // for the Window's lifetime.
    TextEdit *edit;
    QPushButton *button;
    // Counting clicks is how a test tells whether a mouse click reached this window or was
    // blocked.
    int clicks = 0;

    explicit Window(const QString &name)
    {
        form.setObjectName(name);
        form.setWindowTitle(name);
        // Building the layout on &form installs it as the form's layout, and addWidget reparents
        // both widgets into the form.
        auto *layout = new QVBoxLayout(&form);
        edit = new TextEdit;
        button = new QPushButton(QStringLiteral("OK"));
        // With auto-default off, the OK button does not become the button Enter presses just
        // because it had focus. enterPressesOnlyTheDefaultButton checks this.
        button->setAutoDefault(false);
        layout->addWidget(edit);
        layout->addWidget(button);
        // The lambda captures this, so a Window must stay at one address while its button lives.
        // The Form member already makes Window non-copyable.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // A fixed size gives the button a real on-screen position for clickThroughWindowSystem to
        // aim at.
        form.resize(240, 120);
    }

    // Returns false when the window never became active, so callers wrap the call in QVERIFY.
    // Focus then goes to the text box so typed keys land in it.
    bool showModeless()
    {
        form.showModeless();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        edit->setFocus();
        return true;
    }

    // Input as the window system delivers it, which a modal window may block.
    void typeThroughWindowSystem(char key) { QTest::keyClick(form.windowHandle(), key); }
    // The click is aimed at the button's centre in form coordinates and sent to the QWindow rather
    // than the widget, so modal blocking applies just as it would to a real click.
    void clickThroughWindowSystem()
    {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(&form, button->rect().center()));
    }
};

// Throws Error from event() for QEvent::User, so an exception escapes event delivery. All other
// events go to QObject as usual.
class Thrower : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw Error(QStringLiteral("TfrmMainPos.FormShow - Eroare.\rEroare conectare la server."));
        return QObject::event(e);
    }
};

} // namespace

// Each private slot is one test, run in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test. It clears the global handler so a recorder destroyed with its test is
    // never left installed, as happens after scopedHandlerPutsThePreviousOneBack sets one without
    // a scope.
    void cleanup() { dialogs::setHandler(nullptr); }

    // ---------------------------------------------------------------- seam

    void displayTextBreaksLinesAtCarriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Rows cover a lone \r, which becomes \n; a \r\n pair, which collapses to one \n; a plain
        // \n, which is kept; two \r in a row, which become two breaks; and a trailing \r, which
        // still becomes \n.
        QTest::newRow("carriage return") << "Nu sunt pozitii in BON.\rNU SE INCASEAZA PLATI."
                                         << "Nu sunt pozitii in BON.\nNU SE INCASEAZA PLATI.";
        QTest::newRow("pair") << "a\r\nb" << "a\nb";
        QTest::newRow("line feed") << "a\nb" << "a\nb";
        QTest::newRow("two in a row") << "a\r\rb" << "a\n\nb";
        QTest::newRow("trailing") << "a - \r" << "a - \n";
    }
    void displayTextBreaksLinesAtCarriageReturns()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(dialogs::displayText(text), shown);
    }

    void recordingHandlerKeepsTextsAsWrittenInOrder()
    {
        // The recorder keeps each text raw, before displayText, so the \r survives in what it
        // stores.
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        dialogs::showMessage(QStringLiteral("TfrmLogin.btnConnect - Eroare.\rport"));
        dialogs::showError(QStringLiteral("'x' is not a valid integer value"));
        dialogs::showMessage(QStringLiteral("Pos negasit."));
        // messages() and errors() split the calls by kind, while texts() keeps both kinds in call
        // order.
        QCOMPARE(rec.messages(), (QStringList{"TfrmLogin.btnConnect - Eroare.\rport", "Pos negasit."}));
        QCOMPARE(rec.errors(), QStringList{"'x' is not a valid integer value"});
        QCOMPARE(rec.texts(), (QStringList{"TfrmLogin.btnConnect - Eroare.\rport",
                                           "'x' is not a valid integer value", "Pos negasit."}));
    }

    void recordingHandlerAnswersModalWithoutShowing()
    {
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        // Scripted answers are used up front to back, one per showModal call.
        rec.modalAnswers = {dialogs::OK, dialogs::Abort};
        Form login;
        login.setObjectName(QStringLiteral("frmLogin"));
        int shows = 0;
        login.onShow = [&] { ++shows; };
        // The answer is both returned and stored as the form's modalResult.
        QCOMPARE(login.showModal(), int(dialogs::OK));
        QCOMPARE(login.modalResult(), int(dialogs::OK));
        QCOMPARE(login.showModal(), int(dialogs::Abort));
        // Once the script is used up, the recorder answers Cancel.
        QCOMPARE(login.showModal(), int(dialogs::Cancel)); // nothing scripted any more
        // onShow never ran and the form stayed hidden, because the recorder answered without
        // showing it.
        QCOMPARE(shows, 0);
        QVERIFY(!login.isVisible());
        // onModal takes over from the empty script and answers OK for the form named frmLogin.
        rec.onModal = [](QDialog *d) { return d->objectName() == QLatin1String("frmLogin") ? int(dialogs::OK) : 0; };
        QCOMPARE(login.showModal(), int(dialogs::OK));
        // Four calls are recorded, including the one after the script ran out, and the first entry
        // points back at login.
        QCOMPARE(rec.modals().size(), 4);
        QCOMPARE(rec.modals().first(), &login);
    }

    void scopedHandlerPutsThePreviousOneBack()
    {
        dialogs::RecordingHandler outer, inner;
        // Installed directly, without a scope, so only cleanup removes it.
        dialogs::setHandler(&outer);
        {
            // The scope installs inner and puts outer back when the block ends.
            dialogs::ScopedHandler scope(&inner);
            dialogs::showMessage(QStringLiteral("a"));
        }
        dialogs::showMessage(QStringLiteral("b"));
        QCOMPARE(inner.messages(), QStringList{"a"});
        QCOMPARE(outer.messages(), QStringList{"b"});
    }

    // ---------------------------------------------------------------- guard

    void guardShowsTheErrorAndSkipsTheRest_data()
    {
        // kind picks what the body throws: 0 an Error, 1 a ConversionError, 2 a
        // std::runtime_error, and anything else an int.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("system error") << 0 << "frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.";
        QTest::newRow("conversion") << 1 << "'abc' is not a valid integer value";
        QTest::newRow("standard exception") << 2 << "bad thing";
        // A thrown value of any unrecognised type is shown as the fixed text "Unknown error".
        QTest::newRow("anything else") << 3 << "Unknown error";
    }
    void guardShowsTheErrorAndSkipsTheRest()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        QStringList steps;
        // guard runs the body, catches whatever it throws, shows it through showError, and returns
        // false.
        const bool ok = dialogs::guard([&] {
            steps << QStringLiteral("first");
            switch (kind) {
            // Because the throw leaves the body, "second" is never appended.
            case 0: throw Error(shown);
            case 1: throw ConversionError(shown);
            case 2: throw std::runtime_error("bad thing");
            default: throw 42;
            }
            steps << QStringLiteral("second");
        });
        QVERIFY(!ok);
        QCOMPARE(steps, QStringList{"first"});
        QCOMPARE(rec.errors(), QStringList{shown});
        // Caught errors go through showError only, never showMessage.
        QVERIFY(rec.messages().isEmpty());
    }

    void guardRunsTheWholeBodyWhenNothingFails()
    {
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        int steps = 0;
        // guard returns true when the body does not throw, and nothing is shown.
        QVERIFY(dialogs::guard([&] { ++steps; ++steps; }));
        QCOMPARE(steps, 2);
        QVERIFY(rec.entries.isEmpty());
    }

    void innerGuardShowsOnceAndTheOuterBodyGoesOn()
    {
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        bool after = false;
        // The inner guard catches and shows its own error and returns false, which is ignored
        // here, so the outer body carries on and the outer guard returns true.
        QVERIFY(dialogs::guard([&] {
            dialogs::guard([] { throw Error(QStringLiteral("inner")); });
            after = true;
        }));
        QVERIFY(after);
        QCOMPARE(rec.errors(), QStringList{"inner"});
    }

    // ---------------------------------------------------------------- real message boxes

    void messageBoxShowsLineBreaksWithAnOkButton()
    {
        QString text;
        QMessageBox::StandardButtons buttons;
        // This is queued before showMessage, so the timer fires inside the box's loop.
        whenBoxShown([&](QMessageBox *box) {
            text = box->text();
            buttons = box->standardButtons();
        });
        // No handler is installed, because cleanup cleared it, so this shows a real QMessageBox.
        dialogs::showMessage(QStringLiteral("TfrmLogin.btnConnect - Eroare.\rNu se poate crea fisierul"));
        // The box shows the displayText form of the text, with \r turned into \n.
        QCOMPARE(text, QStringLiteral("TfrmLogin.btnConnect - Eroare.\nNu se poate crea fisierul"));
        // The box has only the OK button.
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void errorDisplayIsAMessageBoxToo()
    {
        QString text;
        // Starting at NoIcon means a box that was never found fails the comparison.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenBoxShown([&](QMessageBox *box) {
            text = box->text();
            icon = box->icon();
        });
        dialogs::showError(QStringLiteral("a\rb"));
        QCOMPARE(text, QStringLiteral("a\nb"));
        // showError uses the Critical icon, where showMessage shows the same kind of box.
        QCOMPARE(icon, QMessageBox::Critical);
    }

    void messageBoxParentIsTheActiveWindowOnlyWhileEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled window") << true;
        QTest::newRow("disabled sale screen") << false;
    }
    void messageBoxParentIsTheActiveWindowOnlyWhileEnabled()
    {
        QFETCH(bool, enabled);
        Window sale(QStringLiteral("frmCasaPos"));
        QVERIFY(sale.showModeless());
        // messageParent gives the active window only while that window is enabled, and null once
        // it is disabled.
        sale.form.setEnabled(enabled);
        QCOMPARE(dialogs::messageParent(), enabled ? &sale.form : nullptr);
        // Starting at the form means a null parent must really have been read from a box.
        QWidget *parent = &sale.form;
        Qt::WindowModality modality = Qt::NonModal;
        bool boxUsable = false;
        whenBoxShown([&](QMessageBox *box) {
            parent = box->parentWidget();
            modality = box->windowModality();
            // The box must take input even when the window it would belong to is disabled.
            boxUsable = box->isEnabled() && box->button(QMessageBox::Ok)->isEnabled();
        });
        dialogs::showMessage(QStringLiteral("Eroare(din POS).\rBONUL SE ANULEAZA."));
        QVERIFY(boxUsable);
        if (enabled) {
            QCOMPARE(parent, &sale.form);
        } else {
            // Without a parent, the box is application modal, so it still blocks the rest of the
            // application.
            QCOMPARE(parent, nullptr);
            QCOMPARE(modality, Qt::ApplicationModal);
        }
        sale.form.setEnabled(true);
    }

    // ---------------------------------------------------------------- forms

    void modalResultIsWhatClosedTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("result OK") << "ok" << int(dialogs::OK);
        QTest::newRow("result Abort") << "abort" << int(dialogs::Abort);
        // Closing through the QWindow, as the title bar does, gives Cancel; so does closeForm.
        QTest::newRow("title bar") << "titlebar" << int(dialogs::Cancel);
        QTest::newRow("closed by code") << "close" << int(dialogs::Cancel);
        // accept maps to OK, and reject maps to Cancel.
        QTest::newRow("accept") << "accept" << int(dialogs::OK);
        QTest::newRow("reject") << "reject" << int(dialogs::Cancel);
    }
    void modalResultIsWhatClosedTheWindow()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        Form login;
        int closes = 0;
        // onClose must run exactly once, whichever way the window closes.
        login.onClose = [&] { ++closes; };
        whenActive(&login, [&] {
            if (how == QLatin1String("ok"))
                login.setModalResult(dialogs::OK);
            else if (how == QLatin1String("abort"))
                login.setModalResult(dialogs::Abort);
            else if (how == QLatin1String("titlebar"))
                login.windowHandle()->close();
            else if (how == QLatin1String("close"))
                login.closeForm();
            else if (how == QLatin1String("accept"))
                login.accept();
            else
                login.reject();
        });
        // No handler is installed, so showModal runs the form's own loop until the step above ends
        // it.
        QCOMPARE(login.showModal(), result);
        QCOMPARE(login.modalResult(), result);
        QVERIFY(!login.isVisible());
        QCOMPARE(closes, 1);
    }

    // Setting a result inside a running handler only asks for a close. The window stays visible
    // and onClose has not run until control returns to the loop.
    void resultClosesOnlyAfterTheRunningHandler()
    {
        Form picker;
        bool visibleAfterSetting = false;
        int closesAfterSetting = -1, closes = 0;
        picker.onClose = [&] { ++closes; };
        whenActive(&picker, [&] {
            picker.setModalResult(dialogs::OK);
            visibleAfterSetting = picker.isVisible();
            closesAfterSetting = closes;
        });
        QCOMPARE(picker.showModal(), int(dialogs::OK));
        QVERIFY(visibleAfterSetting);
        QCOMPARE(closesAfterSetting, 0);
        QCOMPARE(closes, 1);
    }

    void closeGuardRefusingKeepsTheWindowOpen()
    {
        // The form's modal loop runs for real, while the messages the close guard shows are only
        // recorded.
        RealModalRecorder rec;
        dialogs::ScopedHandler scope(&rec);
        Form picker;
        bool refuse = true;
        int closes = 0;
        // The guard refuses while refuse is set and shows one message for each refusal.
        picker.closeQuery = [&] {
            if (refuse)
                dialogs::showMessage(QStringLiteral("Tastati COMMIt sau ROLBACK ..."));
            return !refuse;
        };
        picker.onClose = [&] { ++closes; };
        bool visibleAfterRefusals = false;
        int resultAfterRefusal = -1;
        whenActive(&picker, [&] {
            // First attempt: setting a result asks for a close, and the guard refuses it.
            picker.setModalResult(dialogs::OK); // "Selectez PARTENER" with a row half typed
            // The nested timer runs once the refused close has been handled.
            QTimer::singleShot(0, &picker, [&] {
                // Second attempt, through the window system, which is refused as well.
                picker.windowHandle()->close(); // and the title bar
                // A refused close leaves the modal result at None rather than the OK asked for.
                resultAfterRefusal = picker.modalResult();
                visibleAfterRefusals = picker.isVisible();
                refuse = false;
                // Third attempt: the guard now allows it, so the loop ends with OK.
                picker.setModalResult(dialogs::OK);
            });
        });
        QCOMPARE(picker.showModal(), int(dialogs::OK));
        QVERIFY(visibleAfterRefusals);
        QCOMPARE(resultAfterRefusal, int(dialogs::None));
        // Two messages, one for each refusal; the close that was allowed shows nothing.
        QCOMPARE(rec.messages(), (QStringList{"Tastati COMMIt sau ROLBACK ...", "Tastati COMMIt sau ROLBACK ..."}));
        QCOMPARE(closes, 1);
    }

    void closeGuardRefusesAModelessWindowToo()
    {
        Form log;
        bool allow = false;
        // The close guard applies to modeless windows too, and closeForm returns whether the
        // window actually closed.
        log.closeQuery = [&] { return allow; };
        log.showModeless();
        QVERIFY(!log.closeForm());
        QVERIFY(log.isVisible());
        allow = true;
        QVERIFY(log.closeForm());
        QVERIFY(!log.isVisible());
    }

    void escapeDoesNotCloseAWindow()
    {
        Form f;
        bool visibleAfterEscape = false;
        whenActive(&f, [&] {
            QTest::keyClick(&f, Qt::Key_Escape);
            // Flushes any close that the Escape key may have posted, so the visibility check sees
            // its effect.
            QCoreApplication::processEvents();
            visibleAfterEscape = f.isVisible();
            // Ends the loop, since Escape did not.
            f.setModalResult(dialogs::OK);
        });
        QCOMPARE(f.showModal(), int(dialogs::OK));
        QVERIFY(visibleAfterEscape);
    }

    void enterPressesOnlyTheDefaultButton_data()
    {
        QTest::addColumn<bool>("withDefault");
        QTest::newRow("login with its default button") << true;
        QTest::newRow("sale screen without one") << false;
    }
    void enterPressesOnlyTheDefaultButton()
    {
        QFETCH(bool, withDefault);
        Window w(QStringLiteral("frmLogin"));
        auto *connect = new QPushButton(QStringLiteral("Conectare"), &w.form);
        w.form.layout()->addWidget(connect);
        // The extra button is the form's default only in the withDefault row.
        connect->setDefault(withDefault);
        int connects = 0;
        QObject::connect(connect, &QPushButton::clicked, [&] { ++connects; });
        QVERIFY(w.showModeless());
        // A button that had the focus does not become the one Enter presses.
        w.button->setFocus();
        // Return on the focused OK button clicks it exactly once.
        QTest::keyClick(w.button, Qt::Key_Return);
        QCOMPARE(w.clicks, 1);
        w.edit->setFocus();
        // Return in the text box leaves OK alone and presses Conectare only when it is the
        // default.
        QTest::keyClick(w.edit, Qt::Key_Return);
        QCOMPARE(w.clicks, 1);
        QCOMPARE(connects, withDefault ? 1 : 0);
        // A value its rule refuses stops Enter in the box.
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        // A rule that sets error refuses every value, so Enter stops in the box, nothing is
        // pressed, and one error is shown through the handler.
        w.edit->onValidate = [](QVariant &, QString &, bool &error) { error = true; };
        QTest::keyClick(w.edit, Qt::Key_Return);
        QCOMPARE(connects, withDefault ? 1 : 0);
        QCOMPARE(rec.errors().size(), 1);
        // Closes the modeless window before the Window and its form are destroyed.
        w.form.closeForm();
    }

    void windowShowsAgainEachTimeWithItsHooks()
    {
        Form history;
        int shows = 0, activations = 0;
        history.onShow = [&] { ++shows; };
        history.onActivate = [&] { ++activations; };
        // The same form is shown modally three times. Round 2 ends with Abort, the others with OK,
        // and each run starts fresh.
        for (int round = 1; round <= 3; ++round) {
            // round is captured by reference, but the step runs during this round's showModal, so
            // it sees the current value.
            whenActive(&history, [&] { history.setModalResult(round == 2 ? dialogs::Abort : dialogs::OK); });
            QCOMPARE(history.showModal(), round == 2 ? int(dialogs::Abort) : int(dialogs::OK));
        }
        QCOMPARE(shows, 3);
        // This only checks a lower bound, because a window can be activated more than once per
        // show.
        QVERIFY(activations >= 3);
        // Then modeless, as the sale screen opens it.
        history.showModeless();
        QVERIFY(QTest::qWaitForWindowActive(&history));
        // Only a first showModeless runs onShow, so shows stays at 4.
        history.showModeless(); // a second call only brings it to the front
        QCOMPARE(shows, 4);
        // The earlier modal runs leave the form non-modal once it is shown modeless.
        QCOMPARE(history.windowModality(), Qt::NonModal);
        history.closeForm();
    }

    void errorInAHookIsShownAtItsBoundary()
    {
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        Form f;
        // The throw is caught where the hook is called, so the window is still shown and the error
        // goes to the handler.
        f.onShow = [] { throw Error(QStringLiteral("TfrmMainPos.FormShow - Eroare.\rEroare conectare la server.")); };
        f.showModeless();
        QVERIFY(f.isVisible());
        QCOMPARE(rec.errors(), QStringList{"TfrmMainPos.FormShow - Eroare.\rEroare conectare la server."});
        f.closeForm();
    }

    // ---------------------------------------------------------------- modality

    void modelessWindowStaysUsableBesideAModalOne()
    {
        Window main(QStringLiteral("frmMainPos"));
        Window display(QStringLiteral("frmEcranClient"));
        QVERIFY(main.showModeless());
        QVERIFY(display.showModeless());
        // Main is made active again just before the sale screen opens over it.
        QVERIFY(main.showModeless()); // the cashier is back at the main window
        Window sale(QStringLiteral("frmCasaPos"));
        whenActive(&sale.form, [&] {
            display.typeThroughWindowSystem('5');
            display.clickThroughWindowSystem();
            main.typeThroughWindowSystem('7');
            main.clickThroughWindowSystem();
            sale.form.setModalResult(dialogs::OK);
        });
        QCOMPARE(sale.form.showModal(), int(dialogs::OK));
        // The customer display was not disabled and took both the key and the click.
        QVERIFY(display.form.isEnabled());
        QCOMPARE(display.edit->text(), QStringLiteral("5"));
        QCOMPARE(display.clicks, 1);
        // The main window, which was active when the modal sale screen opened, received neither
        // the key nor the click.
        QCOMPARE(main.edit->text(), QString());
        QCOMPARE(main.clicks, 0);
        // Once the modal window is gone the main window takes input again.
        main.typeThroughWindowSystem('8');
        // Once showModal has returned, keys reach the main window again.
        QCOMPARE(main.edit->text(), QStringLiteral("8"));
    }

    void modalOverModalBlocksOnlyItsCallerChain()
    {
        Window main(QStringLiteral("frmMainPos"));
        Window log(QStringLiteral("frmTranzactiiCasa"));
        QVERIFY(log.showModeless());
        QVERIFY(main.showModeless());
        Window sale(QStringLiteral("frmCasaPos"));
        Window picker(QStringLiteral("frmSelectPartener"));
        whenActive(&sale.form, [&] {
            sale.edit->setFocus();
            // Queued from inside the sale screen's loop, so it fires inside the picker's nested
            // loop.
            whenActive(&picker.form, [&] {
                picker.edit->setFocus();
                main.typeThroughWindowSystem('1');
                sale.typeThroughWindowSystem('2');
                log.typeThroughWindowSystem('3');
                picker.typeThroughWindowSystem('4');
                picker.form.setModalResult(dialogs::Cancel);
            });
            // The picker's loop nests inside the sale screen's loop. When it returns Cancel, this
            // step goes on and then ends the outer loop.
            QCOMPARE(picker.form.showModal(), int(dialogs::Cancel));
            sale.form.setModalResult(dialogs::OK);
        });
        QCOMPARE(sale.form.showModal(), int(dialogs::OK));
        // Main and the sale screen are blocked along the chain of modal callers, while the log and
        // the topmost picker still take input.
        QCOMPARE(main.edit->text(), QString());
        QCOMPARE(sale.edit->text(), QString());
        QCOMPARE(log.edit->text(), QStringLiteral("3"));
        QCOMPARE(picker.edit->text(), QStringLiteral("4"));
    }

    void modalWindowShownOverAGivenWindow()
    {
        Window main(QStringLiteral("frmMainPos"));
        Window other(QStringLiteral("frmConfigCasa"));
        QVERIFY(main.showModeless());
        QVERIFY(other.showModeless()); // active, but the caller names the main window
        Form login;
        whenActive(&login, [&] {
            main.typeThroughWindowSystem('1');
            other.typeThroughWindowSystem('2');
            login.setModalResult(dialogs::OK);
        });
        // The window passed in is the one blocked, not the active one, so the other window still
        // gets its key.
        QCOMPARE(login.showModal(&main.form), int(dialogs::OK));
        QCOMPARE(main.edit->text(), QString());
        QCOMPARE(other.edit->text(), QStringLiteral("2"));
    }

    // ---------------------------------------------------------------- application

    void escapedErrorIsShownByTheApplication()
    {
        dialogs::RecordingHandler rec;
        dialogs::ScopedHandler scope(&rec);
        Thrower t;
        QEvent e(QEvent::User);
        // sendEvent delivers the event directly, the Thrower throws, and the Application shows the
        // escaped error through showError.
        QCoreApplication::sendEvent(&t, &e);
        QCOMPARE(rec.errors(), QStringList{"TfrmMainPos.FormShow - Eroare.\rEroare conectare la server."});
    }

    // Last: it ends the application's loop.
    void terminateTakesEffectBackAtTheLoop()
    {
        RealModalRecorder rec;
        dialogs::ScopedHandler scope(&rec);
        Form main;
        bool restRan = false;
        int modal = -1;
        // Queued before exec, so this runs inside the application's own loop.
        QTimer::singleShot(0, [&] {
            main.showModeless();
            // A check failed while a modal window runs: the message, then terminate.
            Form login;
            whenActive(&login, [&] {
                dialogs::showMessage(QStringLiteral("Aplicatia POS ruleaza deja!"));
                Application::terminate();
                // login is still visible right after terminate, so terminate only takes effect
                // once control is back at the loop.
                restRan = login.isVisible();
            });
            // The modal loop ends with Cancel once terminate unwinds it.
            modal = login.showModal();
        });
        // exec returns 0 after terminate has ended the outer loop as well.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(restRan);
        QCOMPARE(modal, int(dialogs::Cancel));
        QCOMPARE(rec.messages(), QStringList{"Aplicatia POS ruleaza deja!"});
    }
};

int main(int argc, char **argv)
{
    // The Application is created before any widget, and qExec runs the slots in declaration order,
    // which is why the terminate test comes last.
    Application app(argc, argv);
    TestDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dialogs.moc"
