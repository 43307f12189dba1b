// The settings pages: filling them from the settings object, and the actions that copy every
// edit straight back into it. Nothing here writes a file; "Guardar" does.
#include "gui/settings_pages.h"

#include "common/errors.h"
#include "gui/form_principal.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "settings/address_check.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int secondsPerDay = 24 * 60 * 60;
constexpr std::size_t everyDayBit = 7; // "Todos los dias"; the weekdays come before it

QStringList lines(const QListWidget& list) {
    QStringList result;
    for (int row = 0; row < list.count(); ++row)
        result << list.item(row)->text();
    return result;
}

// The row of the selected line, -1 when none is selected. The current row alone is not
// enough: focusing the list makes a row current without selecting it.
int selectedRow(const QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.first());
}

// The time of day of a count of days, to the second and at most 23:59:59.
QTime timeOfDay(double days) {
    const double fraction = std::abs(days - std::trunc(days));
    const int seconds =
        std::min(static_cast<int>(std::lround(fraction * secondsPerDay)), secondsPerDay - 1);
    return QTime(0, 0).addSecs(seconds);
}

std::int32_t decimalInteger(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw ConversionError(QStringLiteral("''") + text +
                              QStringLiteral("'' is not a valid integer value"));
    return value;
}

} // namespace

std::array<QCheckBox*, 8> TFormPrincipal::weekdayBoxes() const {
    return {CBLunes,   CBMartes, CBMiercoles, CBJueves,
            CBViernes, CBSabado, CBDomingo,   CBTodoslosdias};
}

std::uint8_t daysMask(TFormPrincipal& form, std::uint8_t maskToSet) {
    const std::array<QCheckBox*, 8> boxes = form.weekdayBoxes();
    std::uint8_t mask = 0;
    for (std::size_t bit = 0; bit < boxes.size(); ++bit)
        if (boxes[bit]->isChecked())
            mask |= static_cast<std::uint8_t>(1u << bit);
    if (maskToSet == 0)
        return mask;
    // Each box ticked here runs its click action at once, which may tick others in turn.
    for (std::size_t bit = 0; bit < boxes.size(); ++bit)
        if (maskToSet & (1u << bit))
            boxes[bit]->setChecked(true);
    return mask;
}

void TFormPrincipal::fillSettingsControls() {
    EditUsuario->setText(program.configuracion.usuario);
    EditEquipo->setText(program.configuracion.equipo);
    EditServidor->setText(program.configuracion.url);
    ENotificaciones->setText(program.configuracion.urlnotificaciones);
    CBIniciarSesion->setChecked(program.configuracion.iniciarConSesion);
    DTPHora->setTime(timeOfDay(program.configuracion.horaBackups));
    daysMask(*this, program.configuracion.diasBackup);
    CBActualizaciones->setChecked(program.configuracion.actAutomaticas);
    ListBoxCarpetas->addItems(program.configuracion.carpetas);
    EBandwidth->setText(program.configuracion.bandwidth);
    EExclude->setText(program.configuracion.exclude);
    ERepetir->setText(QString::number(program.configuracion.repetirbackup));
    CBRecuperar->setChecked(program.configuracion.recuperarPerdidas);
    CBVerificarTrasCopia->setChecked(program.configuracion.verificarTrasCopia);
    SEVersiones->setValue(program.configuracion.conservarVersiones);
    LabelVersion->setText(LabelVersion->text() + program.configuracion.version);
    settingsShown = true;
}

void TFormPrincipal::connectSettingsHandlers() {
    // Every action shows its own errors, so none crosses the event loop.
    const auto handler = [this](void (TFormPrincipal::*action)()) {
        return [this, action] { reportErrors([this, action] { (this->*action)(); }); };
    };
    connect(BAdd, &QPushButton::clicked, this, handler(&TFormPrincipal::BAddClick));
    connect(BBorrar, &QPushButton::clicked, this, handler(&TFormPrincipal::BBorrarClick));
    // A box acts on every change of its state, by the user or by the program, and not when
    // set to the state it already has: that is `toggled`, not `clicked`.
    const std::array<QCheckBox*, 8> boxes = weekdayBoxes();
    for (std::size_t bit = 0; bit < everyDayBit; ++bit)
        connect(boxes[bit], &QCheckBox::toggled, this, handler(&TFormPrincipal::CBLunesClick));
    connect(CBTodoslosdias, &QCheckBox::toggled, this,
            handler(&TFormPrincipal::CBTodoslosdiasClick));
    connect(DTPHora, &QTimeEdit::timeChanged, this, handler(&TFormPrincipal::DTPHoraChange));
    connect(ERepetir, &QLineEdit::textChanged, this, handler(&TFormPrincipal::ERepetirChange));
    connect(EditUsuario, &QLineEdit::textChanged, this,
            handler(&TFormPrincipal::EditUsuarioChange));
    connect(CBActualizaciones, &QCheckBox::toggled, this,
            handler(&TFormPrincipal::CBActualizacionesClick));
    connect(EBandwidth, &QLineEdit::textChanged, this, handler(&TFormPrincipal::EBandwidthChange));
    connect(EExclude, &QLineEdit::textChanged, this, handler(&TFormPrincipal::EExcludeChange));
    connect(EditServidor, &QLineEdit::textChanged, this,
            handler(&TFormPrincipal::EditServidorChange));
    connect(ENotificaciones, &QLineEdit::textChanged, this,
            handler(&TFormPrincipal::ENotificacionesChange));
    connect(CBIniciarSesion, &QCheckBox::toggled, this,
            handler(&TFormPrincipal::CBIniciarSesionClick));
    connect(CBRecuperar, &QCheckBox::toggled, this, handler(&TFormPrincipal::CBRecuperarClick));
    connect(CBVerificarTrasCopia, &QCheckBox::toggled, this,
            handler(&TFormPrincipal::CBVerificarTrasCopiaClick));
    connect(SEVersiones, &QSpinBox::valueChanged, this,
            handler(&TFormPrincipal::SEVersionesChange));
}

void TFormPrincipal::BAddClick() {
    const std::optional<QString> folder = pickFolder(QStringLiteral("Seleccione un directorio"));
    if (!folder)
        return;
    // The folder list keeps one folder per line: such a name would come back as two folders.
    if (folder->contains(u'\n') || folder->contains(u'\r'))
        throw AppError(QStringLiteral("No se puede añadir la carpeta: su nombre contiene un "
                                      "salto de línea. Cámbiele el nombre y vuelva a añadirla"));
    ListBoxCarpetas->addItem(*folder);
    program.configuracion.carpetas = lines(*ListBoxCarpetas);
}

void TFormPrincipal::BBorrarClick() {
    const int row = selectedRow(*ListBoxCarpetas);
    if (row >= 0) {
        delete ListBoxCarpetas->takeItem(row);
        // The selection goes with the deleted line, so a second click deletes nothing.
        ListBoxCarpetas->clearSelection();
    }
    program.configuracion.carpetas = lines(*ListBoxCarpetas);
}

void TFormPrincipal::CBTodoslosdiasClick() {
    const bool everyDay = CBTodoslosdias->isChecked();
    const std::array<QCheckBox*, 8> boxes = weekdayBoxes();
    for (std::size_t bit = 0; bit < everyDayBit; ++bit)
        boxes[bit]->setChecked(everyDay);
}

void TFormPrincipal::CBLunesClick() {
    program.configuracion.diasBackup = daysMask(*this, 0);
}

void TFormPrincipal::DTPHoraChange() {
    program.configuracion.horaBackups =
        DTPHora->time().msecsSinceStartOfDay() / 1000 / static_cast<double>(secondsPerDay);
}

void TFormPrincipal::ERepetirChange() {
    program.configuracion.repetirbackup = decimalInteger(ERepetir->text());
}

void TFormPrincipal::EditUsuarioChange() {
    program.configuracion.usuario = EditUsuario->text();
}

void TFormPrincipal::CBActualizacionesClick() {
    program.configuracion.actAutomaticas = CBActualizaciones->isChecked();
}

void TFormPrincipal::EBandwidthChange() {
    program.configuracion.bandwidth = EBandwidth->text();
}

void TFormPrincipal::EExcludeChange() {
    program.configuracion.exclude = EExclude->text();
}

void TFormPrincipal::EditServidorChange() {
    program.configuracion.url = EditServidor->text();
}

void TFormPrincipal::ENotificacionesChange() {
    program.configuracion.urlnotificaciones = ENotificaciones->text();
}

void TFormPrincipal::CBVerificarTrasCopiaClick() {
    program.configuracion.verificarTrasCopia = CBVerificarTrasCopia->isChecked();
}

void TFormPrincipal::SEVersionesChange() {
    program.configuracion.conservarVersiones = SEVersiones->value();
}

void TFormPrincipal::CBIniciarSesionClick() {
    program.configuracion.iniciarConSesion = CBIniciarSesion->isChecked();
}

void TFormPrincipal::prepareSettingsSave() {
    // Saving blank controls would remove the weekly task and overwrite the user's settings.
    if (!settingsShown)
        throw AppError(QStringLiteral("La configuración no se pudo leer al iniciar; no se "
                                      "guarda nada para no borrar la que hay"));
    if (const std::optional<QString> problem = addressProblem(program.configuracion))
        throw AppError(*problem);
    try {
        setSessionStart(program.configuracion.iniciarConSesion, programPath());
    } catch (const AppError& error) {
        // The other settings are saved all the same.
        showError(error.message());
    }
}

void TFormPrincipal::useSavedAccount() {
    try {
        program.daemonSession.forgetAccount();
    } catch (const std::exception&) {
        // A daemon that cannot be reached has nothing cached; the next one reads the file.
    }
}

void TFormPrincipal::CBRecuperarClick() {
    program.configuracion.recuperarPerdidas = CBRecuperar->isChecked();
}
