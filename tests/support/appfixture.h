#pragma once
// The whole program in a test: settings pointing at the test's own databases, the
// windows created as at start-up, and a login driven through the real dialog.

#include "dialogs.h"

#include <QString>

#include <functional>

namespace appfixture {

// Writes the program's settings file: the central database is the test's second
// database on the test cluster (or the given port, to make it unreachable).
void writeSettings(int centralPort = 0);

// Deletes and creates every window and the data module again, as a new run would.
void restartWindows();

struct Login {
    QString ip;       // empty: the test cluster's address
    QString port;     // empty: the test cluster's port
    QString database; // empty: the test's store database
    QString user;
    QString password;
};

// Runs the main window's login gate with the dialog seam recording: the login dialog
// is shown through its real modal loop, the boxes are typed into and "Conectare" is
// pressed. Other modal windows get the recorder's scripted answers.
void runLoginGate(dialogs::RecordingHandler &rec, const Login &login);

// The same with the given operator on the test databases.
void loginAs(dialogs::RecordingHandler &rec, const QString &user, const QString &password);

// A fresh run logged in as the demo's cashier: settings written, windows made again,
// the login gate passed as "casier1".
void startAsCashier(dialogs::RecordingHandler &rec);

// The recorded messages on one line, for a failing check's text.
QString texts(const dialogs::RecordingHandler &rec);

// Chooses "Casa" in the menu tree after a login and runs the tree's click handler,
// the menu's own dispatch. The dispatch shows the sale screen
// modally; here the recorder answers that request by showing it modelessly (its
// FormShow runs) and returning at once, so the test drives the screen after the
// dispatch has returned. Waits until the sale screen is the active window.
void openSaleScreen(dialogs::RecordingHandler &rec);

// Runs `open`, which shows `window` modally; the recorder shows it modelessly instead
// and answers at once, so that the test drives the window after `open` returned.
// Other modal windows get the recorder's usual answers. True when the window is shown
// and active.
bool openModeless(dialogs::RecordingHandler &rec, QWidget *window, const std::function<void()> &open);

} // namespace appfixture
