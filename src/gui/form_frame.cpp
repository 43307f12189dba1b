// The window's frame and pages: every control, named as the handlers know it.
#include "gui/artwork.h"
#include "gui/form_principal.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Creates the window's controls, gives them their object names and lays them out. buildFrame runs
// first, from the constructor: it makes the header, the tabs and the footer, then calls one
// builder per page, each of which fills a tab or a part of one. The controls are kept in the
// form's fields, which the connect methods and handlers use afterwards, so nothing may be
// connected before buildFrame is done. Most controls start without a parent and are owned by the
// window once a layout or tab takes them in.
template <typename Widget, typename... Args> Widget* named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The size is fixed whatever the caption, so a longer caption has to fit in 75 pixels or be made
// with `named` directly, as BProbarConexion is.
QPushButton* button(const char* name, const QString& caption) {
    auto* result = named<QPushButton>(name, caption);
    result->setFixedSize(75, 25);
    return result;
}

// Read-only stops the user's typing alone; the slots still fill the text from code. The button
// colour marks it as a display rather than an input.
QPlainTextEdit* memo(const char* name) {
    auto* result = named<QPlainTextEdit>(name);
    result->setReadOnly(true);
    result->setBackgroundRole(QPalette::Button);
    result->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(button); }"));
    return result;
}

} // namespace

// Needs ImageList1 already drawn, which the constructor's initialiser list sees to.
void TFormPrincipal::buildFrame() {
    setWindowTitle(QStringLiteral("Quorvane"));
    setWindowIcon(ImageList1[0]);
    // Set before the pages are built, because children inherit the window's font and
    // buildSchedulePage measures text in it.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(521, 605);

    PanelCabecera = named<QWidget>("PanelCabecera");
    PanelCabecera->setFixedHeight(73);
    Logo = named<QLabel>("Logo", PanelCabecera);
    // Placed by hand, outside the header's layout, so the layout below arranges the version label
    // alone.
    Logo->setGeometry(8, 10, 212, 57);
    // The 400 x 100 logo keeps its proportions: the width allows a factor of 0.53 and the height
    // 0.57, so the smaller wins and the picture becomes 212 x 53.
    Logo->setPixmap(drawLogo().scaled(212, 57, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    LabelVersion = named<QLabel>("LabelVersion", QStringLiteral("Ver. "));
    auto* header = new QHBoxLayout(PanelCabecera);
    header->addStretch();
    header->addWidget(LabelVersion, 0, Qt::AlignRight | Qt::AlignBottom);

    PageControl1 = named<QTabWidget>("PageControl1");
    TabSheet1 = named<QWidget>("TabSheet1");
    TabSheet2 = named<QWidget>("TabSheet2");
    TabSheet3 = named<QWidget>("TabSheet3");
    TSEstado = named<QWidget>("TSEstado");
    PageControl1->addTab(TabSheet1, QStringLiteral("Backups"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Programación"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Configuración"));
    PageControl1->addTab(TSEstado, QStringLiteral("Estado"));
    TSHistorial = named<QWidget>("TSHistorial");
    PageControl1->addTab(TSHistorial, QStringLiteral("Historial"));

    PGConfiguracion = named<QTabWidget>("PGConfiguracion");
    TBCuenta = named<QWidget>("TBCuenta");
    TBParametros = named<QWidget>("TBParametros");
    PGConfiguracion->addTab(TBCuenta, QStringLiteral("Cuenta"));
    PGConfiguracion->addTab(TBParametros, QStringLiteral("Parametros"));
    // Opens on the second tab, "Parametros", though "Cuenta" was added first.
    PGConfiguracion->setCurrentWidget(TBParametros);
    (new QVBoxLayout(TabSheet3))->addWidget(PGConfiguracion);

    PanelPie = named<QWidget>("PanelPie");
    PanelPie->setFixedHeight(50);
    BGuardar = button("BGuardar", QStringLiteral("Guardar"));
    BOcultar = button("BOcultar", QStringLiteral("Ocultar"));
    BSalir = button("BSalir", QStringLiteral("Salir"));
    auto* footer = new QHBoxLayout(PanelPie);
    footer->addWidget(BGuardar);
    footer->addWidget(BOcultar);
    footer->addWidget(BSalir);
    footer->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelCabecera);
    // The stretch of 1 gives the pages all the spare height, as header and footer are fixed: at
    // 605 pixels they get 605 - 73 - 50 = 482, less the layout's spacing.
    layout->addWidget(PageControl1, 1);
    layout->addWidget(PanelPie);

    // The builders come after the tabs, since they set layouts on page widgets that must exist by
    // then.
    buildBackupsPage();
    buildSchedulePage();
    buildAccountPage();
    buildParametersPage();
    buildStatusPage();
    buildRestorePage();
    buildHistoryPage();

    // The window is made the parent because setContextMenu does not take ownership of the menu.
    PopupMenu1 = named<QMenu>("PopupMenu1", this);
    Mostrar1 = PopupMenu1->addAction(QStringLiteral("Mostrar"));
    Mostrar1->setObjectName(QStringLiteral("Mostrar1"));
    Salir1 = PopupMenu1->addAction(QStringLiteral("Salir"));
    Salir1->setObjectName(QStringLiteral("Salir1"));
    // Only created here; the constructor shows it when a tray is available.
    TrayIcon1 = named<QSystemTrayIcon>("TrayIcon1", ImageList1[0], this);
    TrayIcon1->setToolTip(QStringLiteral("Quorvane"));
    TrayIcon1->setContextMenu(PopupMenu1);
    TimerBandeja = named<QTimer>("TimerBandeja", this);
    // Sets the pace, two seconds, without starting the timer.
    TimerBandeja->setInterval(2000);
}

void TFormPrincipal::buildBackupsPage() {
    LabelCarpetas = named<QLabel>("LabelCarpetas", QStringLiteral("Carpetas"));
    ListBoxCarpetas = named<QListWidget>("ListBoxCarpetas");
    ListBoxCarpetas->setSelectionMode(QAbstractItemView::SingleSelection);
    BAdd = button("BAdd", QStringLiteral("Añadir"));
    BBorrar = button("BBorrar", QStringLiteral("Borrar"));
    BBackup = button("BBackup", QStringLiteral("Backup"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BAdd);
    buttons->addWidget(BBorrar);
    // The stretch pushes "Backup" to the bottom, away from the buttons that edit the folder list.
    buttons->addStretch();
    buttons->addWidget(BBackup);
    auto* grid = new QGridLayout(TabSheet1);
    grid->addWidget(LabelCarpetas, 0, 0);
    grid->addWidget(ListBoxCarpetas, 1, 0);
    grid->addLayout(buttons, 1, 1);
}

void TFormPrincipal::buildSchedulePage() {
    auto* layout = new QVBoxLayout(TabSheet2);
    CBTodoslosdias = named<QCheckBox>("CBTodoslosdias", QStringLiteral("Todos los dias"));
    layout->addWidget(CBTodoslosdias);
    // Each entry holds the address of a form field, so the loop can fill the seven fields. The
    // order must match `captions`: entry 2 stores a box named CBMiercoles in its field and
    // captions it "Miercoles".
    const std::array<std::pair<QCheckBox**, const char*>, 7> weekdays{{
        {&CBLunes, "CBLunes"},
        {&CBMartes, "CBMartes"},
        {&CBMiercoles, "CBMiercoles"},
        {&CBJueves, "CBJueves"},
        {&CBViernes, "CBViernes"},
        {&CBSabado, "CBSabado"},
        {&CBDomingo, "CBDomingo"},
    }};
    const QStringList captions{QStringLiteral("Lunes"),     QStringLiteral("Martes"),
                               QStringLiteral("Miercoles"), QStringLiteral("Jueves"),
                               QStringLiteral("Viernes"),   QStringLiteral("Sabado"),
                               QStringLiteral("Domingo")};
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        *weekdays[i].first = named<QCheckBox>(weekdays[i].second, captions[int(i)]);
        layout->addWidget(*weekdays[i].first);
    }
    DTPHora = named<QTimeEdit>("DTPHora");
    DTPHora->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    layout->addWidget(DTPHora, 0, Qt::AlignLeft);

    // The edit fills the blanks of the label's caption between "cada" and "horas", measured
    // in the window's font, which the label has once it is on the page.
    const QString caption = QStringLiteral("Repetir cada             horas");
    LRepetir = named<QLabel>("LRepetir", caption);
    // Leaves room for the edit, 20 pixels high, that lies on top of the label.
    LRepetir->setMinimumHeight(22);
    layout->addWidget(LRepetir);
    CBRecuperar = named<QCheckBox>("CBRecuperar", QStringLiteral("Recuperar copias perdidas"));
    layout->addWidget(CBRecuperar);
    layout->addStretch();
    // A child of the label and in no layout, so its position counts from the label's corner and
    // moves with it.
    ERepetir = named<QLineEdit>("ERepetir", LRepetir);
    // Lets the user type digits only: "12" passes, "-1" does not. Empty text and numbers of any
    // length pass too, so code that reads the field must expect both.
    ERepetir->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ERepetir));
    const QFontMetrics metrics = LRepetir->fontMetrics();
    // The gap starts after the first blank and ends before the last one, which leaves a blank's
    // width free on either side of the edit. A change to the caption's opening words must be
    // repeated here, or the edit lands in the wrong place.
    const int gapStart = metrics.horizontalAdvance(QStringLiteral("Repetir cada "));
    const int gapEnd = metrics.horizontalAdvance(caption.left(caption.lastIndexOf(u' ')));
    ERepetir->setGeometry(gapStart, 0, gapEnd - gapStart, 20);
}

void TFormPrincipal::buildAccountPage() {
    EditEquipo = named<QLineEdit>("EditEquipo");
    // The user cannot edit the computer's name here; code can still set it.
    EditEquipo->setEnabled(false);
    EditServidor = named<QLineEdit>("EditServidor");
    // A placeholder shows only while the field is empty and is never part of its text.
    EditServidor->setPlaceholderText(QStringLiteral("https://servidor/ruta/webdav"));
    EditUsuario = named<QLineEdit>("EditUsuario");
    EditPassword = named<QLineEdit>("EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    // The number is the character's Unicode code, 42 being the asterisk. It alters the display
    // alone; text() still returns what was typed.
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    BProbarConexion = named<QPushButton>("BProbarConexion", QStringLiteral("Probar Conexión"));

    auto* form = new QFormLayout(TBCuenta);
    form->addRow(QStringLiteral("Nombre Equipo"), EditEquipo);
    form->addRow(QStringLiteral("Servidor"), EditServidor);
    form->addRow(QStringLiteral("Usuario"), EditUsuario);
    form->addRow(QStringLiteral("Contraseña"), EditPassword);
    // The empty label puts the button in the column of the fields.
    form->addRow(QString(), BProbarConexion);
}

void TFormPrincipal::buildParametersPage() {
    CBActualizaciones = named<QCheckBox>(
        "CBActualizaciones", QStringLiteral("Comprobar actulizaciones automáticamente"));
    EBandwidth = named<QLineEdit>("EBandwidth");
    EExclude = named<QLineEdit>("EExclude");
    ENotificaciones = named<QLineEdit>("ENotificaciones");
    ENotificaciones->setPlaceholderText(QStringLiteral("vacío: sin notificaciones"));
    CBIniciarSesion = named<QCheckBox>("CBIniciarSesion", QStringLiteral("Iniciar con la sesión"));
    CBVerificarTrasCopia = named<QCheckBox>("CBVerificarTrasCopia",
                                            QStringLiteral("Verificar tras cada copia programada"));

    SEVersiones = named<QSpinBox>("SEVersiones");
    // The range also binds values set from code: 4000 would become 3650. Without this call a spin
    // box stops at 99.
    SEVersiones->setRange(0, 3650);
    SEVersiones->setToolTip(QStringLiteral("0: no se conservan versiones"));

    // Rows added without a label span both columns.
    auto* form = new QFormLayout(TBParametros);
    form->addRow(CBActualizaciones);
    form->addRow(CBIniciarSesion);
    form->addRow(CBVerificarTrasCopia);
    form->addRow(QStringLiteral("Ancho de banda"), EBandwidth);
    form->addRow(QStringLiteral("Exclusiones"), EExclude);
    form->addRow(QStringLiteral("Notificaciones"), ENotificaciones);
    form->addRow(QStringLiteral("Conservar versiones (días)"), SEVersiones);
}

void TFormPrincipal::buildStatusPage() {
    LEstado1 = named<QLabel>("LEstado1", QStringLiteral("Bytes:"));
    LEstado2 = named<QLabel>("LEstado2", QStringLiteral("Transferidos:"));
    LEstado3 = named<QLabel>("LEstado3", QStringLiteral("Errores:"));
    Label1 = named<QLabel>("Label1", QStringLiteral("Trabajos:"));
    LVTrabajos = named<QListWidget>("LVTrabajos");
    LVTrabajos->setViewMode(QListView::ListMode);
    // Keeps entries in order of caption, so a row number does not identify a job.
    LVTrabajos->setSortingEnabled(true);
    LVTrabajos->setMinimumHeight(93);
    LabelTransfiriendo = named<QLabel>("LabelTransfiriendo", QStringLiteral("Transfiriendo:"));
    MemoTransfiriendo = memo("MemoTransfiriendo");
    LabelErrores = named<QLabel>("LabelErrores", QStringLiteral("Errores:"));
    MemoErrores = memo("MemoErrores");
    LabelNoCopiados = named<QLabel>("LabelNoCopiados", QStringLiteral("No copiados:"));
    MemoNoCopiados = memo("MemoNoCopiados");
    // Hidden explicitly, these two stay hidden when the window is shown and take no room in the
    // layout until notCopied reveals them.
    LabelNoCopiados->setVisible(false);
    MemoNoCopiados->setVisible(false);
    // Must precede the loop below, which hands PanelProgreso to the layout; the field starts as
    // null.
    buildProgressPanel();
    LabelInformePendiente = named<QLabel>("LabelInformePendiente", QString());
    LabelInformePendiente->setVisible(false);

    auto* layout = new QVBoxLayout(TSEstado);
    layout->setContentsMargins(24, 24, 24, 8);
    // The order here is the order on the page, top to bottom. The list's type is spelled out
    // because the controls are of different classes and none could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             LEstado1, LEstado2, LEstado3, PanelProgreso, Label1, LVTrabajos, LabelTransfiriendo,
             MemoTransfiriendo, LabelErrores, MemoErrores, LabelNoCopiados, MemoNoCopiados,
             LabelInformePendiente})
        layout->addWidget(widget);
}
