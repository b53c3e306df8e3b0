#pragma once

// EnrollmentPage: the pairing screen, shown while the receiver is not paired. The user enters the
// service address and the pairing code from the phone and presses "完成绑定"; the page hands both
// texts, exactly as typed, to the controller's enroll. On success the application shell replaces
// the page by the home shell (the page does not navigate by itself); on failure the controller's
// error text shows in the card and as a snack-bar message.
//
// The two fields are the page's only state: the address is filled once, from the configuration,
// when the page is made; controller redraws never touch the fields' text or focus.
//
//   auto* page = new EnrollmentPage(controller);                 // the program's seams
//   auto* page = new EnrollmentPage(controller, &testSeams);     // a test's seams

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tidewick {

class ReceiverController;
class UiSeams;

class EnrollmentPage final : public QWidget {
    Q_OBJECT
public:
    explicit EnrollmentPage(ReceiverController& controller, UiSeams* seams = nullptr,
                            QWidget* parent = nullptr);
    ~EnrollmentPage() override;

    QLineEdit* serverField() const { return _serverField; }
    QLineEdit* codeField() const { return _codeField; }
    QPushButton* submitButton() const { return _submit; }
    QLabel* terminalLabel() const { return _terminal; }
    QLabel* errorLabel() const { return _error; }

private:
    void _render();
    QCoro::Task<void> _submitPairing();

    ReceiverController& _controller;
    UiSeams* _seams = nullptr;
    QLineEdit* _serverField = nullptr;
    QLineEdit* _codeField = nullptr;
    QPushButton* _submit = nullptr;
    QLabel* _terminal = nullptr;
    QLabel* _error = nullptr;
};

} // namespace tidewick
