// The editors and the on-screen keypad, driven with key and mouse events in a shown,
// active window, the way the cashier drives them.

#include "application.h"
#include "dataset.h"
#include "dialogs.h"
#include "editors.h"
#include "form.h"
#include "numpad.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace {

// Drives the editor boxes and the on-screen keypad with real key, mouse, clipboard, drop and
// input-method events, then checks the resulting text, the order of the hooks and the current rows
// of the datasets behind the lookup boxes. Most tests build a Screen, add the widget under test,
// call show (which appends a trailing box to take the focus), and only then set the focus and send
// events. Tests that need no focus use a bare widget. init installs a recording dialog handler
// before each test so that messages shown to the cashier can be read back, and cleanup removes it.
// Two helpers build small in-memory datasets for the lookup tests.
const QString kQuantityMask = QStringLiteral("\\d{0,5}[.]\\d{0,3}");
// The masks are regular expressions. The quantity and payment masks have a point that is not
// optional, so "1" is incomplete while "1." is complete. The barcode mask has no required part, so
// even the empty text fully matches it.
const QString kBarcodeMask = QStringLiteral("\\d{0,20}");
const QString kPaymentMask = QStringLiteral("\\d{0,10}[.]\\d{0,2}");

// A window with the editor under test and a plain box after it to take the focus.
struct Screen {
    Form form;
    // The layout is created on the form, so every widget that add puts into it is reparented to
    // the form and deleted with it.
    QVBoxLayout *layout = new QVBoxLayout(&form);
    // Stays null until show, so a hook on it can only be set after show.
    TextEdit *other = nullptr;

    // Returns the same pointer with its concrete type, so the caller can keep using the subclass
    // API.
    template <class T> T *add(T *w)
    {
        layout->addWidget(w);
        return w;
    }

    // Adds the focus box last, so it comes after every widget under test. Each caller wraps the
    // result in QVERIFY, so a window that never becomes active fails the test before any key or
    // focus checks run.
    bool show()
    {
        other = add(new TextEdit);
        other->setObjectName(QStringLiteral("other"));
        form.showModeless();
        return QTest::qWaitForWindowActive(&form);
    }
};

// Sends each character as its own press and release using its Latin-1 code, so per-key hooks run
// once per character: six changes for "ro12ab".
void typeInto(QWidget *w, const QString &keys)
{
    for (const QChar c : keys)
        QTest::keyClick(w, c.toLatin1());
}

// A list of registers: pos (key) and its store.
std::unique_ptr<Dataset> registerList()
{
    // Three registers keyed by "pos", each paired with a "magazie" code.
    auto ds = std::make_unique<Dataset>();
    ds->setObjectName(QStringLiteral("pgPos"));
    ds->addField({QStringLiteral("pos"), FieldKind::String, 7, true});
    ds->addField({QStringLiteral("magazie"), FieldKind::String, 5, true});
    ds->open();
    ds->appendRecord({QStringLiteral("CASA1"), QStringLiteral("M01")});
    ds->appendRecord({QStringLiteral("CASA2"), QStringLiteral("M02")});
    ds->appendRecord({QStringLiteral("CASA3"), QStringLiteral("M03")});
    // Leaves the cursor on the first row (recNo 0), which is where the lookup tests expect the
    // list to start.
    ds->first();
    return ds;
}

// An operator row whose register code a bound box edits.
std::unique_ptr<Dataset> operatorRow()
{
    // One operator whose "cod_casier_pos" is "CASA1", so a lookup box bound to that field starts
    // by showing "CASA1".
    auto ds = std::make_unique<Dataset>();
    ds->setObjectName(QStringLiteral("pgEmitent"));
    ds->addField({QStringLiteral("emitent"), FieldKind::String, 100, true});
    ds->addField({QStringLiteral("cod_casier_pos"), FieldKind::String, 10});
    ds->open();
    ds->appendRecord({QStringLiteral("ION"), QStringLiteral("CASA1")});
    return ds;
}

} // namespace

// Qt Test case for the editor boxes. Each private slot is a test, and a slot ending in _data
// supplies the rows for the test of the same name. m_seam records every message the boxes would
// show the user.
class TestEditors : public QObject
{
    Q_OBJECT

private:
    // The recording dialog handler. Its errors() list is how the tests tell an error shown at the
    // box apart from one thrown to the caller.
    dialogs::RecordingHandler m_seam;

private slots:
    // Clears before installing, so every test starts with an empty error list.
    void init()
    {
        m_seam.clear();
        dialogs::setHandler(&m_seam);
    }
    // Unhooks the recorder so that no later test routes its dialogs through it.
    void cleanup() { dialogs::setHandler(nullptr); }

    // ---------------------------------------------------------------- masks

    void maskKeepsOnlyKeystrokesThatCanStillMatch_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("quantity with decimals") << kQuantityMask << "12.5" << "12.5";
        // No point was typed yet and at most five digits may come before it, so the sixth digit
        // cannot still match and is dropped: "123456" becomes "12345".
        QTest::newRow("quantity sixth digit refused") << kQuantityMask << "123456" << "12345";
        QTest::newRow("quantity fourth decimal refused") << kQuantityMask << "1.2345" << "1.234";
        QTest::newRow("quantity letters refused") << kQuantityMask << "1a2" << "12";
        QTest::newRow("quantity comma refused") << kQuantityMask << "1,5" << "15";
        // The second point is dropped, but the "3" after it can still be a second decimal: "1.2.3"
        // becomes "1.23".
        QTest::newRow("quantity second point refused") << kQuantityMask << "1.2.3" << "1.23";
        // A lone point is a valid prefix, since both digit runs may be empty.
        QTest::newRow("quantity lone point") << kQuantityMask << "." << ".";
        // Only the first 20 of the 25 digits are kept.
        QTest::newRow("barcode twenty digits at most") << kBarcodeMask << "1234567890123456789012345"
                                                       << "12345678901234567890";
        QTest::newRow("barcode no letters") << kBarcodeMask << "59x4-1" << "5941";
        // The third decimal is dropped: "100.005" becomes "100.00".
        QTest::newRow("payment two decimals") << kPaymentMask << "100.005" << "100.00";
        QTest::newRow("payment ten digits") << kPaymentMask << "12345678901" << "1234567890";
        // The minus sign is refused and the digit after it is kept.
        QTest::newRow("payment minus refused") << kPaymentMask << "-5" << "5";
    }
    // Each row types its keys one by one into the masked box and compares the text that survives.
    void maskKeepsOnlyKeystrokesThatCanStillMatch()
    {
        QFETCH(QString, mask);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        Screen s;
        auto *edit = s.add(new MaskEdit(mask));
        QVERIFY(s.show());
        edit->setFocus();
        typeInto(edit, typed);
        QCOMPARE(edit->text(), text);
    }

    void maskCompleteness_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("emptyIsComplete");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        // "1" cannot be complete because the mask needs the point.
        QTest::newRow("quantity without point") << kQuantityMask << false << "1" << false;
        QTest::newRow("quantity with point") << kQuantityMask << false << "1." << true;
        QTest::newRow("quantity full") << kQuantityMask << false << "12345.678" << true;
        QTest::newRow("payment empty") << kPaymentMask << false << "" << false;
        // With emptyIsComplete, the empty text counts as complete even though the mask requires a
        // point.
        QTest::newRow("payment empty counts") << kPaymentMask << true << "" << true;
        // emptyIsComplete covers only the empty text: "100" without a point is still incomplete.
        QTest::newRow("payment digits only") << kPaymentMask << true << "100" << false;
        // The barcode mask matches the empty text on its own, without emptyIsComplete.
        QTest::newRow("barcode empty matches") << kBarcodeMask << false << "" << true;
    }
    // Completeness is read straight after setText, with no window and no events.
    void maskCompleteness()
    {
        QFETCH(QString, mask);
        QFETCH(bool, emptyIsComplete);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        MaskEdit edit(mask);
        edit.setEmptyIsComplete(emptyIsComplete);
        edit.setText(text);
        QCOMPARE(edit.isComplete(), complete);
    }

    // ---------------------------------------------------------------- typing limit

    void typingStopsAtTheLimitButCodeSetTextIsNeverCut_data()
    {
        QTest::addColumn<QString>("start");   // set by code
        QTest::addColumn<QString>("select");  // "all", "last" (the last character) or "" (cursor at the end)
        QTest::addColumn<QString>("typed");   // keys; "^V" pastes the clipboard, "<" is Backspace
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        // Letters are upper-cased as typed, and typing stops at 8 characters: "ro1234567890"
        // becomes "RO123456".
        QTest::newRow("typed past the limit") << "" << "" << "ro1234567890" << "" << "RO123456";
        QTest::newRow("typed at the limit") << "RO123456" << "" << "7" << "" << "RO123456";
        // Typing over the selected last character replaces it, so the length stays at 8 and the
        // key is accepted.
        QTest::newRow("typed over a selection") << "RO123456" << "last" << "9" << "" << "RO123459";
        QTest::newRow("paste that fits") << "RO12" << "" << "^V" << "3456" << "RO123456";
        // "RO12" plus "34567" would be 9 characters, so the whole paste is refused rather than cut
        // to fit.
        QTest::newRow("paste past the limit refused whole") << "RO12" << "" << "^V" << "34567" << "RO12";
        QTest::newRow("paste over everything") << "RO12" << "all" << "^V" << "ro987654" << "RO987654";
        // A 10-character text set by code stays whole. Backspace may still shorten it to 9, even
        // though that is still over the limit.
        QTest::newRow("set by code past the limit, shortened") << "RO12345678" << "" << "<" << "" << "RO1234567";
        // Over the limit, neither a typed "9" nor a pasted "1" is added.
        QTest::newRow("set by code past the limit, nothing added") << "RO12345678" << "" << "9^V" << "1"
                                                                   << "RO12345678";
    }
    // Uses a limit of 8 with upper case on for every row of the table above.
    void typingStopsAtTheLimitButCodeSetTextIsNeverCut()
    {
        QFETCH(QString, start);
        QFETCH(QString, select);
        QFETCH(QString, typed);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        Screen s;
        auto *edit = s.add(new TextEdit);
        edit->setUpperCase(true);
        edit->setMaxTypedLength(8);
        QVERIFY(s.show());
        edit->setFocus();
        // The starting text is set after the focus, so the check on the next line shows that text
        // set by code is not cut, even in a focused box.
        edit->setText(start);
        QCOMPARE(edit->text(), start);
        if (select == QLatin1String("all"))
            edit->selectAll();
        else if (select == QLatin1String("last"))
            edit->setSelection(int(start.size()) - 1, 1);
        // The clipboard is set on every row, including to the empty text, so no earlier test's
        // clipboard leaks in.
        QGuiApplication::clipboard()->setText(clipboard);
        for (int i = 0; i < typed.size(); ++i) {
            // "^V" takes two characters of the key string, so ++i skips the "V".
            if (typed.mid(i, 2) == QLatin1String("^V")) {
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                ++i;
            } else if (typed.at(i) == QLatin1Char('<')) {
                QTest::keyClick(edit, Qt::Key_Backspace);
            } else {
                QTest::keyClick(edit, typed.at(i).toLatin1());
            }
        }
        QCOMPARE(edit->text(), text);
    }

    // Whatever way the user puts text in, the box holds at most its limit once the
    // text is in upper case; a text set by code stays whole and can only be shortened.
    void everyWayInKeepsTheBoxWithinItsLimit_data()
    {
        QTest::addColumn<QString>("start"); // set by code
        QTest::addColumn<QString>("way");   // keys, ctrl+v, menu paste, middle paste, drop, input method
        QTest::addColumn<QString>("put");
        QTest::addColumn<QString>("text");
        // 19 characters, one short of the limit of 20 used below.
        const QString nineteen = QStringLiteral("RO12345678901234567");
        const QString eighteen = nineteen.left(18);
        const QString nbsp(QChar(0x00a0));
        const QString sharpS(QChar(0x00df));
        // ß upper-cases to "SS", so 19 + 2 = 21 is over 20 and the key is refused.
        QTest::newRow("keys: a letter that upper-cases to two, past the limit")
            << nineteen << "keys" << sharpS << nineteen;
        // 18 + 2 = 20 is exactly the limit, so "SS" is added.
        QTest::newRow("keys: a letter that upper-cases to two, at the limit")
            << eighteen << "keys" << sharpS << eighteen + QStringLiteral("SS");
        // 21 characters pasted into an empty box are refused whole, which leaves it empty.
        QTest::newRow("ctrl+v past the limit") << QString() << "ctrl+v" << QStringLiteral("ro1234567890123456789")
                                               << QString();
        // "RO" + 18 digits + the no-break space makes 21, so the whole paste is refused.
        QTest::newRow("menu paste with a no-break space past the limit")
            << QStringLiteral("RO") << "menu paste" << QStringLiteral("123456789012345678") + nbsp << "RO";
        QTest::newRow("menu paste that fits, in upper case")
            << QString() << "menu paste" << QStringLiteral("ro18547290") << QStringLiteral("RO18547290");
        // 20 characters as pasted, but 18 + "X" + "SS" = 21 once upper-cased, so the paste is
        // refused.
        QTest::newRow("menu paste that upper-cases past the limit")
            << QString() << "menu paste" << eighteen + QStringLiteral("x") + sharpS << QString();
        // "RO1" + 20 digits = 23, refused.
        QTest::newRow("middle paste past the limit") << QStringLiteral("RO1") << "middle paste"
                                                     << QStringLiteral("23456789012345678901") << "RO1";
        // "RO1" + 7 digits = 10, accepted.
        QTest::newRow("middle paste that fits") << QStringLiteral("RO1") << "middle paste" << QStringLiteral("8547290")
                                                << QStringLiteral("RO18547290");
        // 19 + 2 = 21, the drop is refused.
        QTest::newRow("drop past the limit") << nineteen << "drop" << QStringLiteral("89") << nineteen;
        // 18 + 2 = 20, and the dropped letters are upper-cased.
        QTest::newRow("drop that fits") << eighteen << "drop" << QStringLiteral("ab") << eighteen + QStringLiteral("AB");
        // 18 + "SS" + "A" = 21, so the whole commit is refused.
        QTest::newRow("input method past the limit") << eighteen << "input method" << sharpS + QStringLiteral("a")
                                                     << eighteen;
        // "straße" upper-cases to the 7-character "STRASSE".
        QTest::newRow("input method that fits") << QString() << "input method" << QStringLiteral("stra") + sharpS + QStringLiteral("e")
                                                << QStringLiteral("STRASSE");
        // Code sets 21 characters, which are already over the limit, so a one-character paste is
        // refused.
        QTest::newRow("set by code past the limit, nothing pasted")
            << nineteen + QStringLiteral("8") + sharpS << "menu paste" << QStringLiteral("1")
            << nineteen + QStringLiteral("8") + sharpS;
        // Upper case applies to what the user puts in, not to text set by code. The empty put
        // means nothing is typed.
        QTest::newRow("set by code in lower case stays as set") << QStringLiteral("ro") + sharpS << "keys" << QString()
                                                                << QStringLiteral("ro") + sharpS;
    }
    // Every row uses a limit of 20 with upper case on.
    void everyWayInKeepsTheBoxWithinItsLimit()
    {
        QFETCH(QString, start);
        QFETCH(QString, way);
        QFETCH(QString, put);
        QFETCH(QString, text);
        Screen s;
        auto *edit = s.add(new TextEdit);
        edit->setUpperCase(true);
        edit->setMaxTypedLength(20);
        QVERIFY(s.show());
        edit->setFocus();
        edit->setText(start);
        QCOMPARE(edit->text(), start);
        // Moves the cursor to the end without selecting, so each way of input adds after the
        // existing text instead of replacing it.
        edit->end(false);
        if (way == QLatin1String("keys")) {
            QTest::keyClicks(edit, put);
        } else if (way == QLatin1String("ctrl+v")) {
            QGuiApplication::clipboard()->setText(put);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == QLatin1String("menu paste")) {
            QGuiApplication::clipboard()->setText(put);
            // The caller owns the menu that createStandardContextMenu returns, so unique_ptr
            // deletes it when this branch ends.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            QAction *paste = nullptr;
            // Finds the paste entry by its text. A missing or disabled entry fails the QVERIFY
            // below instead of silently doing nothing.
            for (QAction *a : menu->actions())
                if (a->text().startsWith(QLatin1String("&Paste")))
                    paste = a;
            QVERIFY(paste && paste->isEnabled());
            paste->trigger();
        } else if (way == QLatin1String("middle paste")) {
            // What the middle button does with the selection's text.
            edit->insert(put);
        } else if (way == QLatin1String("drop")) {
            // As a drag from another program arrives: entering the window, then the drop.
            QMimeData mime;
            mime.setText(put);
            QWindow *window = edit->window()->windowHandle();
            // Aims just inside the box's right edge at half its height, mapped into window
            // coordinates because both events go to the QWindow and not to the box.
            const QPoint at = edit->mapTo(edit->window(), QPoint(edit->width() - 2, edit->height() / 2));
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // QVERIFY checks the return value of sendEvent for the drop.
            QVERIFY(QCoreApplication::sendEvent(window, &drop));
        } else {
            // The only branch left is "input method": a commit string with no preedit text.
            QInputMethodEvent commit;
            commit.setCommitString(put);
            QCoreApplication::sendEvent(edit, &commit);
        }
        QCOMPARE(edit->text(), text);
    }

    // "59" + "12a" could never match the digits-only mask, so that paste is refused whole, while
    // "123" gives "59123".
    void maskRefusesPasteThatBreaksIt()
    {
        Screen s;
        auto *edit = s.add(new MaskEdit(kBarcodeMask));
        QVERIFY(s.show());
        edit->setFocus();
        edit->setText(QStringLiteral("59"));
        QGuiApplication::clipboard()->setText(QStringLiteral("12a"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("59"));
        QGuiApplication::clipboard()->setText(QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("59123"));
    }

    // setText from code skips the mask, so "abc" is stored even though the mask can never be
    // complete with it.
    void textSetByCodeIsNotCheckedByTheMask()
    {
        MaskEdit edit(kQuantityMask);
        edit.setText(QStringLiteral("abc"));
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        QVERIFY(!edit.isComplete());
    }

    // The box is incomplete ("1" has no point), yet Enter still reaches onKeyDown, and the handler
    // reads "1" there.
    void enterReachesKeyDownWhileIncomplete()
    {
        Screen s;
        auto *edit = s.add(new MaskEdit(kQuantityMask));
        edit->setText(QStringLiteral("1"));
        QStringList seen;
        // The hook is set before show, so it is already in place before the box first gets the
        // focus.
        edit->onKeyDown = [&](int key, Qt::KeyboardModifiers, bool &) {
            if (key == Qt::Key_Return)
                seen << edit->text();
        };
        QVERIFY(s.show());
        edit->setFocus();
        QVERIFY(!edit->isComplete());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(seen, QStringList{QStringLiteral("1")});
    }

    // ---------------------------------------------------------------- hook order

    void keyDownSeesOldTextAndKeyUpTheNew()
    {
        Screen s;
        auto *edit = s.add(new MaskEdit(kPaymentMask));
        QVERIFY(s.show());
        edit->setFocus();
        edit->setText(QStringLiteral("12"));
        QStringList log;
        edit->onKeyDown = [&](int, Qt::KeyboardModifiers, bool &) { log << QStringLiteral("down:") + edit->text(); };
        edit->onChange = [&] { log << QStringLiteral("change:") + edit->text(); };
        edit->onKeyUp = [&](int, Qt::KeyboardModifiers) { log << QStringLiteral("up:") + edit->text(); };
        QTest::keyClick(edit, Qt::Key_7);
        QTest::keyClick(edit, Qt::Key_Backspace);
        const QStringList expected{"down:12", "change:127", "up:127", "down:127", "change:12", "up:12"};
        QCOMPARE(log, expected);
    }

    // Setting handled for X swallows that key, so "axb" leaves "ab".
    void keyDownHandledKeepsKeyFromTheBox()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        QVERIFY(s.show());
        edit->setFocus();
        edit->onKeyDown = [](int key, Qt::KeyboardModifiers, bool &handled) { handled = key == Qt::Key_X; };
        typeInto(edit, QStringLiteral("axb"));
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }

    // onChange runs inside setText. Setting the same text again adds nothing, and clear counts as
    // a change to the empty text.
    void changeRunsOnEveryChangeAlsoFromCode()
    {
        TextEdit edit;
        QStringList seen;
        edit.onChange = [&] { seen << edit.text(); };
        edit.setText(QStringLiteral("Popescu"));
        QCOMPARE(seen, QStringList{QStringLiteral("Popescu")}); // at once, before setText returns
        edit.setText(QStringLiteral("Popescu"));
        QCOMPARE(seen.size(), 1); // the same text is no change
        edit.clear();
        QCOMPARE(seen, (QStringList{QStringLiteral("Popescu"), QString()}));
    }

    // An Error thrown from onChange during setText leaves the box, but the text has already been
    // stored and no dialog is shown.
    void changeErrorFromCodeReachesTheCaller()
    {
        TextEdit edit;
        edit.onChange = [] { throw Error(QStringLiteral("pret negasit")); };
        QVERIFY_THROWS_EXCEPTION(Error, edit.setText(QStringLiteral("x")));
        QCOMPARE(edit.text(), QStringLiteral("x"));
        QVERIFY(m_seam.errors().isEmpty());
    }

    // When typing causes the change, the same Error is caught and passed to the dialog handler
    // with its message unchanged, and the typed "5" stays.
    void changeErrorFromTypingIsShownAtTheBox()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        QVERIFY(s.show());
        edit->setFocus();
        edit->onChange = [] { throw Error(QStringLiteral("frmCasaPos\rpret negasit")); };
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QStringLiteral("5"));
        QCOMPARE(m_seam.errors(), QStringList{QStringLiteral("frmCasaPos\rpret negasit")});
    }

    // ---------------------------------------------------------------- validation

    void validateRunsOnEnterAndOnLeavingAfterChange_data()
    {
        QTest::addColumn<QString>("typed");   // typed before the last step
        QTest::addColumn<bool>("byEnter");    // Enter, else the focus leaves
        QTest::addColumn<int>("validations");
        // Enter validates even without a change, with an empty value.
        QTest::newRow("enter without change") << "" << true << 1;
        QTest::newRow("enter after change") << "12" << true << 1;
        // Leaving validates only if the text changed since the box was entered.
        QTest::newRow("leaving without change") << "" << false << 0;
        QTest::newRow("leaving after change") << "12" << false << 1;
    }
    // The value handed to onValidate is the typed text, checked through its first recorded value.
    void validateRunsOnEnterAndOnLeavingAfterChange()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(int, validations);
        Screen s;
        auto *edit = s.add(new TextEdit);
        QVERIFY(s.show());
        int count = 0;
        QStringList values;
        // Counts the calls and records the value each one received.
        edit->onValidate = [&](QVariant &value, QString &, bool &) {
            ++count;
            values << value.toString();
        };
        edit->setFocus();
        typeInto(edit, typed);
        if (byEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(count, validations);
        if (validations)
            QCOMPARE(values.first(), typed);
        // Enter validated the change already: leaving now does not validate again.
        s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(count, validations);
    }

    // A rule that sets error keeps the focus in the box, skips onExit, keeps the typed text and
    // shows the error text. Because the box still counts as changed, the second attempt to leave
    // shows the error again, making two.
    void refusedValidationKeepsFocusAndShowsText()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        QVERIFY(s.show());
        int exits = 0;
        edit->onExit = [&] { ++exits; };
        edit->onValidate = [](QVariant &, QString &errorText, bool &error) {
            errorText = QStringLiteral("frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.");
            error = true;
        };
        edit->setFocus();
        typeInto(edit, QStringLiteral("ab"));
        s.other->setFocus(Qt::TabFocusReason);
        QVERIFY(edit->hasFocus());
        QCOMPARE(exits, 0);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        QCOMPARE(m_seam.errors(),
                 QStringList{QStringLiteral("frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.")});
        // Still changed as far as validation goes: the next attempt to leave checks again.
        s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_seam.errors().size(), 2);
    }

    // The rule clears the box and appends "0" to the value. The box ends showing the value the
    // rule left ("12" becomes "120"), not the cleared text.
    void boxShowsTheValueTheRuleLeft()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        QVERIFY(s.show());
        edit->onValidate = [&](QVariant &value, QString &, bool &) {
            // A change the rule makes to the box itself does not last...
            edit->setText(QString());
            // ...the value it leaves does.
            value = value.toString() + QStringLiteral("0");
        };
        edit->setFocus();
        typeInto(edit, QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("120"));
    }

    // The rule does not reject, but it empties the box and moves the focus. The box gets back the
    // typed, upper-cased "RO123", the focus stays where the rule put it, and no error is shown.
    void ruleThatNeverRejectsKeepsTypedTextWhenItEmptiesTheBox()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        edit->setUpperCase(true);
        QVERIFY(s.show());
        edit->onValidate = [&](QVariant &, QString &, bool &error) {
            error = false;
            edit->setText(QString()); // the partner's change rule empties the box meanwhile
            s.other->setFocus();
        };
        edit->setFocus();
        typeInto(edit, QStringLiteral("ro123"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("RO123"));
        QVERIFY(s.other->hasFocus());
        QVERIFY(m_seam.errors().isEmpty());
    }

    void ruleThatMovesTheFocusOnRunsOnceAndTheBoxExitsOnce_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("enter") << true;
        QTest::newRow("leaving") << false;
    }
    // In both rows the rule moves the focus to a third box while it runs. Validation must not run
    // again for that move, onExit runs exactly once, and the focus ends on the third box.
    void ruleThatMovesTheFocusOnRunsOnceAndTheBoxExitsOnce()
    {
        QFETCH(bool, byEnter);
        Screen s;
        auto *edit = s.add(new TextEdit);
        auto *third = s.add(new TextEdit);
        QVERIFY(s.show());
        QStringList log;
        edit->onValidate = [&](QVariant &, QString &, bool &) {
            log << QStringLiteral("validate");
            third->setFocus(); // a lookup that ends by moving on to the next box
            log << QStringLiteral("validated");
        };
        edit->onExit = [&] { log << QStringLiteral("exit"); };
        edit->setFocus();
        typeInto(edit, QStringLiteral("123"));
        if (byEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(log.count(QStringLiteral("validate")), 1);
        QCOMPARE(log.count(QStringLiteral("exit")), 1);
        QVERIFY(third->hasFocus());
    }

    // ---------------------------------------------------------------- leaving

    void leavingWithIncompleteText_data()
    {
        QTest::addColumn<bool>("keepFocus");
        QTest::addColumn<bool>("emptyIsComplete");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("cash empty") << true << true << "" << true;
        // A payment box that keeps the focus while incomplete: "12" has no point, so the box
        // refuses to let the focus go, and neither onExit nor the other box's onEnter runs.
        QTest::newRow("cash without point") << true << true << "12" << false;
        QTest::newRow("cash complete") << true << true << "12.5" << true;
        // With keepFocus off, the same incomplete "12" lets the focus leave.
        QTest::newRow("card without point") << false << false << "12" << true;
        QTest::newRow("card empty") << false << false << "" << true;
    }
    // Payment mask. keepFocus decides whether incomplete text holds the focus, and emptyIsComplete
    // decides whether the empty text counts.
    void leavingWithIncompleteText()
    {
        QFETCH(bool, keepFocus);
        QFETCH(bool, emptyIsComplete);
        QFETCH(QString, text);
        QFETCH(bool, leaves);
        Screen s;
        auto *edit = s.add(new MaskEdit(kPaymentMask));
        edit->setKeepFocusWhenIncomplete(keepFocus);
        edit->setEmptyIsComplete(emptyIsComplete);
        int exits = 0, otherEnters = 0;
        edit->onExit = [&] { ++exits; };
        QVERIFY(s.show());
        // Set after show, because show is what creates the other box.
        s.other->onEnter = [&] { ++otherEnters; };
        edit->setFocus();
        typeInto(edit, text);
        QCOMPARE(edit->text(), text);
        s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(edit->hasFocus(), !leaves);
        QCOMPARE(exits, leaves ? 1 : 0);
        QCOMPARE(otherEnters, leaves ? 1 : 0);
    }

    // Tab in, tab out, then click back in gives exactly enter, exit, enter. No hook repeats within
    // one visit.
    void enterAndExitRunOncePerVisit()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        QStringList log;
        edit->onEnter = [&] { log << QStringLiteral("enter"); };
        edit->onExit = [&] { log << QStringLiteral("exit"); };
        QVERIFY(s.show());
        edit->setFocus(Qt::TabFocusReason);
        s.other->setFocus(Qt::TabFocusReason);
        edit->setFocus(Qt::MouseFocusReason);
        QCOMPARE(log, (QStringList{"enter", "exit", "enter"}));
    }

    // The box had the focus when the window closed, and on reopening onShow moves the focus
    // elsewhere. A later click on the box must still count as a new visit and run onEnter once
    // more.
    void enterRunsAgainAfterTheWindowWasShownAgain()
    {
        Screen s;
        auto *tickets = s.add(new TextEdit);
        int enters = 0;
        tickets->onEnter = [&] { ++enters; };
        QVERIFY(s.show());
        tickets->setFocus(Qt::MouseFocusReason);
        s.form.closeForm(); // closed while the box had the focus
        // Shown again, the window puts the focus elsewhere before it is active.
        s.form.onShow = [&] { s.other->setFocus(); };
        s.form.showModeless();
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        QVERIFY(s.other->hasFocus());
        // Taken here because the first show and click may already have counted entries.
        const int before = enters;
        tickets->setFocus(Qt::MouseFocusReason);
        QCOMPARE(enters, before + 1);
    }

    // ---------------------------------------------------------------- kinds of box

    void upperCaseEntryTurnsEveryLetterUp()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        edit->setUpperCase(true);
        QVERIFY(s.show());
        int changes = 0;
        edit->onChange = [&] { ++changes; };
        edit->setFocus();
        typeInto(edit, QStringLiteral("ro12ab"));
        QCOMPARE(edit->text(), QStringLiteral("RO12AB"));
        QCOMPARE(changes, 6);
        QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("RO12ABXY"));
    }

    // The text stays "secret", and the display shows six asterisks for its six characters. Turning
    // the password off shows the text again.
    void passwordBoxHidesItsText()
    {
        TextEdit edit;
        edit.setPassword(true);
        edit.setText(QStringLiteral("secret"));
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        QCOMPARE(edit.text(), QStringLiteral("secret"));
        // One "*" per character, not the style's bullet.
        QCOMPARE(edit.displayText(), QStringLiteral("******"));
        edit.setPassword(false);
        QCOMPARE(edit.displayText(), QStringLiteral("secret"));
    }

    // Neither typed letters nor Backspace change a read-only box.
    void readOnlyBoxTakesNoTyping()
    {
        Screen s;
        auto *edit = s.add(new TextEdit);
        edit->setReadOnly(true);
        edit->setText(QStringLiteral("ION"));
        QVERIFY(s.show());
        edit->setFocus();
        typeInto(edit, QStringLiteral("xy"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ION"));
    }

    // The box starts at "0". selectAll lets the first digit replace it, and from "15x.0-" only the
    // digits survive, giving "150".
    void digitsBoxStartsAtZeroAndTakesOnlyDigits()
    {
        Screen s;
        auto *edit = s.add(new DigitsEdit);
        QCOMPARE(edit->text(), QStringLiteral("0"));
        QVERIFY(s.show());
        edit->setFocus();
        edit->selectAll();
        typeInto(edit, QStringLiteral("15x.0-"));
        QCOMPARE(edit->text(), QStringLiteral("150"));
    }

    // The hint becomes the tooltip and the empty-text hint becomes the placeholder. Typed "ab"
    // does not enter the box. Both the tool button and Ctrl+Return run onButtonClick, and each
    // setText from code runs onChange.
    void buttonEditClicksAndReportsEveryChange()
    {
        Screen s;
        auto *edit = s.add(new ButtonEdit);
        edit->setHint(QStringLiteral("Partener"));
        edit->setEmptyTextHint(QStringLiteral("Selectati partener"));
        QVERIFY(s.show());
        QCOMPARE(edit->toolTip(), QStringLiteral("Partener"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("Selectati partener"));
        int clicks = 0;
        QStringList changes;
        edit->onButtonClick = [&] { ++clicks; };
        edit->onChange = [&] { changes << edit->text(); };
        edit->setFocus();
        typeInto(edit, QStringLiteral("ab"));
        QCOMPARE(edit->text(), QString());
        auto *tool = edit->findChild<QToolButton *>();
        QVERIFY(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, 2);
        edit->setText(QStringLiteral("SC ALFA SRL"));
        edit->setText(QString());
        QCOMPARE(changes, (QStringList{QStringLiteral("SC ALFA SRL"), QString()}));
    }

    // ---------------------------------------------------------------- lookup box

    void lookupChoiceMovesTheListsCurrentRow()
    {
        auto list = registerList();
        Screen s;
        auto *box = s.add(new LookupBox);
        box->setListSource(list.get(), QStringLiteral("pos"));
        QStringList changes;
        box->onChange = [&] { changes << box->text(); };
        QVERIFY(s.show());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down); // the cashier picks the next register
        QCOMPARE(box->text(), QStringLiteral("CASA1"));
        QCOMPARE(list->recNo(), 0);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->text(), QStringLiteral("CASA2"));
        QCOMPARE(list->recNo(), 1);
        QCOMPARE(changes, (QStringList{QStringLiteral("CASA1"), QStringLiteral("CASA2")}));
        box->chooseRow(2);
        QCOMPARE(list->recNo(), 2);
        QCOMPARE(box->value().toString(), QStringLiteral("CASA3"));
    }

    // Clicking the read-only text opens the popup. A click at the centre of row 2's cell chooses
    // "CASA3", moves recNo to 2 and makes exactly one change.
    void lookupPopupClickChoosesTheRow()
    {
        auto list = registerList();
        Screen s;
        auto *box = s.add(new LookupBox);
        box->setListSource(list.get(), QStringLiteral("pos"));
        int changes = 0;
        box->onChange = [&] { ++changes; };
        QVERIFY(s.show());
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton); // the read-only text opens the list
        QAbstractItemView *view = box->view();
        // Waits for the popup to be exposed, so that visualRect and the click refer to a laid-out
        // view.
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const QPoint third = view->visualRect(view->model()->index(2, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(box->text(), QStringLiteral("CASA3"));
        QCOMPARE(list->recNo(), 2);
        QCOMPARE(changes, 1);
    }

    // setText and setValue from code both move the list cursor and run onChange. Repeating the
    // current text makes no change.
    void lookupTextFromCodeMovesTheListsCurrentRow()
    {
        auto list = registerList();
        LookupBox box;
        box.setListSource(list.get(), QStringLiteral("pos"));
        int changes = 0;
        box.onChange = [&] { ++changes; };
        box.setText(QStringLiteral("CASA3"));
        QCOMPARE(list->recNo(), 2);
        QCOMPARE(box.value().toString(), QStringLiteral("CASA3"));
        QCOMPARE(changes, 1);
        box.setValue(QStringLiteral("CASA2"));
        QCOMPARE(list->recNo(), 1);
        QCOMPARE(box.text(), QStringLiteral("CASA2"));
        QCOMPARE(changes, 2);
        box.setText(QStringLiteral("CASA2"));
        QCOMPARE(changes, 2);
        // A code no row has is shown as it is and moves nothing.
        box.setText(QStringLiteral("CASA9"));
        QCOMPARE(box.text(), QStringLiteral("CASA9"));
        QCOMPARE(box.currentText(), QStringLiteral("CASA9"));
        QVERIFY(box.value().isNull());
        QCOMPARE(list->recNo(), 1);
    }

    // The key field is "pos", while the popup shows the "magazie" and "pos" columns in a table
    // with no header. The box text follows the first listed column, so "CASA2" shows as "M02".
    // Appending a record to the list grows the count from 3 to 4 and keeps the current text.
    void lookupShowsListColumnsWithoutHeader()
    {
        auto list = registerList();
        LookupBox box;
        box.setListSource(list.get(), QStringLiteral("pos"), {QStringLiteral("magazie"), QStringLiteral("pos")});
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.model()->columnCount(), 2);
        auto *view = qobject_cast<QTableView *>(box.view());
        QVERIFY(view);
        QVERIFY(view->horizontalHeader()->isHidden());
        box.setValue(QStringLiteral("CASA2"));
        QCOMPARE(box.text(), QStringLiteral("M02"));
        list->appendRecord({QStringLiteral("CASA4"), QStringLiteral("M04")});
        QCOMPARE(box.count(), 4);
        QCOMPARE(box.text(), QStringLiteral("M02"));
    }

    // Bound to the operator row, the box starts at that row's "CASA1". A Down choice puts the row
    // in Edit with the field already set to "CASA2" before onChange runs, so the post inside
    // onChange stores it, and the list moves to row 1.
    void boundLookupChoiceWritesTheFieldAndRunsChange()
    {
        auto list = registerList();
        auto op = operatorRow();
        Screen s;
        auto *box = s.add(new LookupBox);
        box->setListSource(list.get(), QStringLiteral("pos"));
        box->bindTo(op.get(), QStringLiteral("cod_casier_pos"));
        QCOMPARE(box->text(), QStringLiteral("CASA1"));
        Dataset::State stateInChange = Dataset::State::Inactive;
        QString fieldInChange;
        box->onChange = [&] {
            stateInChange = op->state();
            fieldInChange = op->fieldByName(QStringLiteral("cod_casier_pos")).asString();
            op->post(); // the configuration window stores the choice at once
        };
        QVERIFY(s.show());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(stateInChange, Dataset::State::Edit);
        QCOMPARE(fieldInChange, QStringLiteral("CASA2"));
        QCOMPARE(op->state(), Dataset::State::Browse);
        QCOMPARE(op->fieldByName(QStringLiteral("cod_casier_pos")).asString(), QStringLiteral("CASA2"));
        QCOMPARE(list->recNo(), 1);
    }

    // A bound box follows its dataset's row moves and posted edits (the second row's "CASA3", then
    // "CASA2") without running onChange.
    void boundLookupFollowsItsRowWithoutChange()
    {
        auto list = registerList();
        auto op = operatorRow();
        op->appendRecord({QStringLiteral("ANA"), QStringLiteral("CASA3")});
        op->first();
        LookupBox box;
        box.setListSource(list.get(), QStringLiteral("pos"));
        box.bindTo(op.get(), QStringLiteral("cod_casier_pos"));
        int changes = 0;
        box.onChange = [&] { ++changes; };
        QCOMPARE(box.text(), QStringLiteral("CASA1"));
        op->next();
        QCOMPARE(box.text(), QStringLiteral("CASA3"));
        op->edit();
        op->fieldByName(QStringLiteral("cod_casier_pos")).setAsString(QStringLiteral("CASA2"));
        op->post();
        QCOMPARE(box.text(), QStringLiteral("CASA2"));
        QCOMPARE(changes, 0);
    }

    // An Error from onChange escapes setText from code, but the list has already moved to row 1. A
    // choice the way the cashier makes it sends the same Error to the dialog handler instead.
    void lookupChangeErrorFromCodeReachesTheCaller()
    {
        auto list = registerList();
        LookupBox box;
        box.setListSource(list.get(), QStringLiteral("pos"));
        box.onChange = [] { throw Error(QStringLiteral("boom")); };
        QVERIFY_THROWS_EXCEPTION(Error, box.setText(QStringLiteral("CASA2")));
        QCOMPARE(list->recNo(), 1);
        box.chooseRow(0); // as the cashier: shown at the box
        QCOMPARE(m_seam.errors(), QStringList{QStringLiteral("boom")});
    }

    // ---------------------------------------------------------------- date box

    void dateBoxShowsDayMonthYearAndCanBeCleared()
    {
        DateEdit edit;
        QStringList changes;
        edit.onChange = [&] { changes << edit.text(); };
        QVERIFY(edit.isNull());
        edit.setDate(QDate(2024, 3, 5));
        QCOMPARE(edit.text(), QStringLiteral("05.03.2024"));
        QCOMPARE(edit.date(), QDate(2024, 3, 5));
        edit.clearDate();
        QVERIFY(edit.isNull());
        QCOMPARE(edit.text(), QString());
        QCOMPARE(changes, (QStringList{QStringLiteral("05.03.2024"), QString()}));
    }

    void dateBoxTypedDateIsTakenWhenLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("date");
        QTest::newRow("full form") << "07.11.2023" << "07.11.2023" << QDate(2023, 11, 7);
        QTest::newRow("short form") << "7.1.2023" << "07.01.2023" << QDate(2023, 1, 7);
        // 31 February does not exist, so leaving restores the date held before, 5 March 2024.
        QTest::newRow("no such day: back to the last date") << "31.02.2023" << "05.03.2024" << QDate(2024, 3, 5);
        // An emptied box leaves a null date.
        QTest::newRow("emptied") << "" << "" << QDate();
    }
    // Starts at 5 March 2024, deletes the selected text, types the row's text and then moves the
    // focus away, because the typed date is only taken on leaving.
    void dateBoxTypedDateIsTakenWhenLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, date);
        Screen s;
        auto *edit = s.add(new DateEdit);
        edit->setDate(QDate(2024, 3, 5));
        QVERIFY(s.show());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeInto(edit, typed);
        s.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->date(), date);
    }

    // F4 opens the popup with only a clear button. Clicking it clears the date, closes the popup
    // and makes one change.
    void dateBoxDropDownWithOnlyAClearButtonClears()
    {
        Screen s;
        auto *edit = s.add(new DateEdit);
        edit->setOnlyClearButton(true);
        edit->setDate(QDate(2024, 3, 5));
        int changes = 0;
        edit->onChange = [&] { ++changes; };
        QVERIFY(s.show());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F4);
        QVERIFY(edit->popup()->isVisible());
        QVERIFY(!edit->todayButton()->isVisible());
        QVERIFY(edit->clearButton()->isVisible());
        QTest::mouseClick(edit->clearButton(), Qt::LeftButton);
        QVERIFY(!edit->popup()->isVisible());
        QVERIFY(edit->isNull());
        QCOMPARE(changes, 1);
    }

    // Emits the calendar's clicked signal directly to stand for a day picked with the mouse. The
    // box shows the picked day and counts as modified by the user.
    void dateBoxCalendarPickSetsTheDate()
    {
        Screen s;
        auto *edit = s.add(new DateEdit);
        QVERIFY(s.show());
        edit->setFocus();
        edit->showPopup();
        QVERIFY(edit->todayButton()->isVisible());
        emit edit->calendar()->clicked(QDate(2022, 12, 31));
        QCOMPARE(edit->text(), QStringLiteral("31.12.2022"));
        QVERIFY(edit->isEditModified());
    }

    // ---------------------------------------------------------------- keypad

    void numPadTypesIntoTheFocusedMaskedBox()
    {
        Screen s;
        auto *quantity = s.add(new MaskEdit(kQuantityMask));
        auto *pad = s.add(new NumPad);
        QVERIFY(s.show());
        quantity->setFocus();
        for (const char *caption : {"1", "2", ".", "5", ".", "7", "5", "0", "9"})
            QTest::mouseClick(pad->button(QLatin1String(caption)), Qt::LeftButton);
        QCOMPARE(quantity->text(), QStringLiteral("12.575")); // the second point and the fourth decimal refused
        QTest::mouseClick(pad->button(QStringLiteral("Sterg caracter")), Qt::LeftButton);
        QCOMPARE(quantity->text(), QStringLiteral("12.57"));
        QVERIFY(quantity->hasFocus());
        // Every keypad button takes no focus, which is why the box keeps the focus through all the
        // clicks above.
        for (QPushButton *b : pad->findChildren<QPushButton *>())
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }

    // The keypad's Enter press reaches the quantity box, whose onKeyDown moves the focus to the
    // barcode box, so the release and the next digit both go to the barcode box.
    void numPadEnterReachesTheBoxsHandler()
    {
        Screen s;
        auto *quantity = s.add(new MaskEdit(kQuantityMask));
        auto *barcode = s.add(new MaskEdit(kBarcodeMask));
        auto *pad = s.add(new NumPad);
        QStringList keyUps;
        quantity->onKeyDown = [&](int key, Qt::KeyboardModifiers, bool &) {
            if (key == Qt::Key_Return)
                barcode->setFocus(); // as the sale screen moves on to the barcode box
        };
        barcode->onKeyUp = [&](int key, Qt::KeyboardModifiers) { keyUps << QString::number(key); };
        QVERIFY(s.show());
        quantity->setFocus();
        quantity->setText(QStringLiteral("2"));
        QTest::mouseClick(pad->button(QStringLiteral("Enter")), Qt::LeftButton);
        QVERIFY(barcode->hasFocus());
        QCOMPARE(keyUps, QStringList{QString::number(Qt::Key_Return)}); // the release goes where the focus went
        QTest::mouseClick(pad->button(QStringLiteral("5")), Qt::LeftButton);
        QCOMPARE(barcode->text(), QStringLiteral("5"));
        QCOMPARE(quantity->text(), QStringLiteral("2"));
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget, so it is built before the test object
    // runs its slots.
    Application app(argc, argv);
    TestEditors t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_editors.moc"
