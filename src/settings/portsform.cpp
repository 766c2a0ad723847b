#include "settings/portsform.h"

#include "device/devicelister.h"
#include "settings/portschoice.h"
#include "widgets/framecentring.h"
#include "widgets/showinfront.h"
#include "widgets/twips.h"

#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace {

QTableWidget *table(QWidget *parent, const char *name, const QStringList &headers,
                    const QString &accessibleName)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setAccessibleName(accessibleName);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(false);
    t->horizontalHeader()->setStretchLastSection(true);
    // Rows as tall as a line of text, so that most of the sixteen ports show at once.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    // Tab leaves the table rather than walking its cells; the arrow keys move within it.
    t->setTabKeyNavigation(false);
    return t;
}

// Sets a cell's text, touching nothing when it is already so: a refresh must not make
// screen readers announce every cell again, nor lose the selection.
void setCell(QTableWidget *t, int row, int column, const QString &text, const QString &tip = QString())
{
    QTableWidgetItem *item = t->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        t->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    const QString toolTip = tip.isEmpty() ? text : tip;
    if (item->toolTip() != toolTip)
        item->setToolTip(toolTip);
}

} // namespace

PortsForm::PortsForm(SettingsStore &store, const DeviceLister &lister, MessageBoxes &boxes,
                     std::unique_ptr<DeviceWatch> watch, QWidget *parent)
    : QDialog(parent), m_store(store), m_lister(lister), m_boxes(boxes), m_layout(this, 9000, 6180)
{
    setObjectName(QStringLiteral("porte_seriali_form"));
    setWindowTitle(tr("Porte seriali"));
    // Like the settings window: fixed border, close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    buildControls();
    m_layout.fit(TwipsScale::forWindow(this, font()));
    new FrameCentring(this);
    // Before the first refresh, which tells the watch what to follow.
    if (watch) {
        m_watch = watch.release();
        m_watch->setParent(this);
        connect(m_watch, &DeviceWatch::changed, this, &PortsForm::refresh);
    }
    refresh();
    m_cboPort->setCurrentIndex(0);
}

PortsForm *PortsForm::showOnce(QPointer<PortsForm> &window, SettingsStore &store,
                               const DeviceLister &lister, MessageBoxes &boxes,
                               const DeviceWatchMaker &makeWatch)
{
    if (!window)
        window = new PortsForm(store, lister, boxes, makeWatch ? makeWatch() : nullptr);
    showInFront(window);
    return window;
}

void PortsForm::buildControls()
{
    // The ports' names, in the port table and the port list; both show them whole.
    QStringList portNames;
    for (int n = 1; n <= Ports::portCount; ++n)
        portNames << QStringLiteral("Com%1").arg(n);

    auto *lblPorts = m_layout.place(new QLabel(tr("&Porte"), this), "lblPorts", 120, 90, 4000, 255);
    m_tblPorts = m_layout.place(table(this, "tblPorts",
                                      {tr("Porta"), tr("Dispositivo"), tr("Stato")},
                                      tr("Porte")),
                                "tblPorts", 120, 345, 8760, 2760);
    m_tblPorts->setRowCount(Ports::portCount);
    // The last column follows the table's width.
    m_layout.column(m_tblPorts, 0, 900, portNames);
    m_layout.column(m_tblPorts, 1, 3450);
    lblPorts->setBuddy(m_tblPorts);

    auto *lblDevices = m_layout.place(new QLabel(tr("D&ispositivi trovati"), this), "lblDevices",
                                      120, 3225, 4000, 255);
    m_tblDevices = m_layout.place(table(this, "tblDevices",
                                        {tr("Dispositivo"), tr("Descrizione"),
                                         tr("Produttore"), tr("Numero di serie"),
                                         tr("Stato")},
                                        tr("Dispositivi trovati")),
                                  "tblDevices", 120, 3480, 8760, 1500);
    // Their cells hold what the system reports, which no width can promise to hold.
    m_layout.column(m_tblDevices, 0, 3300);
    m_layout.column(m_tblDevices, 1, 1950);
    m_layout.column(m_tblDevices, 2, 1200);
    m_layout.column(m_tblDevices, 3, 1500);
    m_layout.leastColumnWidth(m_tblDevices, 900);
    lblDevices->setBuddy(m_tblDevices);

    auto *lblPort = m_layout.place(new QLabel(tr("P&orta:"), this), "lblPort", 120, 5190, 600, 285);
    m_cboPort = m_layout.place(new QComboBox(this), "cboPort", 735, 5145, 1125, 315);
    for (int n = 1; n <= Ports::portCount; ++n)
        m_cboPort->addItem(portNames[n - 1], n);
    m_layout.mustShow(m_cboPort, portNames);
    lblPort->setBuddy(m_cboPort);

    auto *lblDevice = m_layout.place(new QLabel(tr("&Dispositivo:"), this), "lblDevice",
                                     1980, 5190, 1155, 285);
    m_cboDevice = m_layout.place(new QComboBox(this), "cboDevice", 3150, 5145, 2955, 315);
    // One of the devices found, or any path typed in (a link the simulator made, say); on
    // Windows a COM port's name.
    m_cboDevice->setEditable(true);
    m_cboDevice->setInsertPolicy(QComboBox::NoInsert);
    m_cboDevice->lineEdit()->setMaxLength(int(PortSurvey::maxDeviceLength));
    m_cboDevice->lineEdit()->setPlaceholderText(Ports::devicePlaceholder());
    // Completion in a list under the field rather than inline: an inline completion takes
    // the first Enter for itself whenever the text is selected, as it is on Tab, so that
    // Enter would not reach "Assegna" (or would put back a stale completion in place of
    // the typed text). Device names differ by case outside Windows.
    m_cboDevice->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_cboDevice->completer()->setCaseSensitivity(Ports::deviceNameCase());
    lblDevice->setBuddy(m_cboDevice);

    m_cmdAssign =
        m_layout.place(new QPushButton(tr("&Assegna"), this), "cmdAssign", 6225, 5130, 1260, 345);
    m_cmdAssign->setDefault(true);
    m_cmdAssign->setAutoDefault(true);
    m_cmdRemove =
        m_layout.place(new QPushButton(tr("&Rimuovi"), this), "cmdRemove", 7620, 5130, 1260, 345);
    m_cmdRemove->setAutoDefault(false);
    // Named without the access key's mark, and told what they act on.
    m_cmdAssign->setAccessibleName(tr("Assegna"));
    m_cmdAssign->setAccessibleDescription(tr("Assegna alla porta scelta il dispositivo scelto"));
    m_cmdRemove->setAccessibleName(tr("Rimuovi"));
    m_cmdRemove->setAccessibleDescription(
        tr("Toglie l'assegnazione della porta scelta, che torna al dispositivo predefinito"));

    m_lblHint = m_layout.place(
        new QLabel(tr("Dopo l'assegnazione scegliere la stessa porta in \"Setup COM\"."), this),
        "lblHint", 120, 5685, 7380, 285);
    m_cmdClose =
        m_layout.place(new QPushButton(tr("&Chiudi"), this), "cmdClose", 7620, 5640, 1260, 345);
    m_cmdClose->setAutoDefault(false);
    m_cmdClose->setAccessibleName(tr("Chiudi"));

    // Every caption must show whole.
    const QWidget *const captioned[] = {lblPorts, lblDevices, lblPort,     lblDevice,
                                        m_lblHint, m_cmdAssign, m_cmdRemove, m_cmdClose};
    for (const QWidget *control : captioned)
        m_layout.mustShow(control);

    connect(m_cmdAssign, &QPushButton::clicked, this, &PortsForm::assignClicked);
    connect(m_cmdRemove, &QPushButton::clicked, this, &PortsForm::removeClicked);
    connect(m_cmdClose, &QPushButton::clicked, this, &PortsForm::close);

    // A row picked in either table fills the choice below it.
    connect(m_tblPorts, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row < m_cboPort->count())
            m_cboPort->setCurrentIndex(row);
    });
    connect(m_cboPort, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && m_tblPorts->currentRow() != index)
            m_tblPorts->selectRow(index);
    });
    // Only a row the user picks: rows that a refresh moves leave the choice alone.
    connect(m_tblDevices, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 0 && row < m_offered.size())
            m_cboDevice->setEditText(m_offered[row]);
    });

    QWidget *order[] = {m_tblPorts, m_tblDevices, m_cboPort, m_cboDevice, m_cmdAssign, m_cmdRemove, m_cmdClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void PortsForm::refresh()
{
    fillPorts();
    fillDevices();
    emit refreshed();
}

void PortsForm::fillPorts()
{
    const QList<Ports::PortRow> rows = Ports::portRows(m_store, m_lister);
    if (m_watch) {
        // A port bound to a path outside the system's folders (a link the user made) shows
        // its device coming and going too.
        QStringList devices;
        for (const Ports::PortRow &r : rows) {
            if (!r.device.isEmpty())
                devices << r.device;
        }
        m_watch->follow(devices);
    }
    for (int i = 0; i < rows.size() && i < m_tblPorts->rowCount(); ++i) {
        const Ports::PortRow &r = rows[i];
        setCell(m_tblPorts, i, 0, r.name);
        if (r.device.isEmpty()) {
            setCell(m_tblPorts, i, 1, tr("nessuno"), r.reason);
            setCell(m_tblPorts, i, 2, r.stateText, r.reason);
            continue;
        }
        const QString device = Ports::shown(r.device);
        setCell(m_tblPorts, i, 1, r.bound ? device : tr("%1 (predefinito)").arg(device),
                r.bound ? tr("%1, assegnato nella mappa delle porte").arg(device)
                        : tr("%1, il nome predefinito di %2").arg(device, r.name));
        setCell(m_tblPorts, i, 2, r.stateText);
    }
}

void PortsForm::fillDevices()
{
    const QList<Ports::DeviceRow> rows = Ports::deviceRows(m_lister);
    QStringList paths;
    for (const Ports::DeviceRow &r : rows)
        paths << r.path;
    // Their lock files, and a link's device.
    if (m_watch)
        m_watch->follow(paths);

    // The row picked stays with its device wherever the device moves in the list, and
    // is let go when the device has gone; the choice below stays as the user left it.
    const int pickedRow = m_tblDevices->selectionModel()->isRowSelected(m_tblDevices->currentRow(), QModelIndex())
        ? m_tblDevices->currentRow()
        : -1;
    const QString picked = pickedRow >= 0 && pickedRow < m_offered.size() ? m_offered[pickedRow] : QString();
    const int pickedColumn = std::max(0, m_tblDevices->currentColumn());
    m_filling = true;
    if (m_tblDevices->rowCount() != rows.size())
        m_tblDevices->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const Ports::DeviceRow &r = rows[i];
        const QString path = Ports::shown(r.path);
        QString tip = path;
        if (!r.target.isEmpty())
            tip = tr("%1, nome stabile di %2").arg(path, Ports::shown(r.target));
        else if (!r.stableName.isEmpty())
            tip = tr("%1, meglio assegnare il nome stabile %2").arg(path, Ports::shown(r.stableName));
        setCell(m_tblDevices, i, 0,
                r.target.isEmpty() ? path : QStringLiteral("%1 → %2").arg(path, Ports::shown(r.target)), tip);
        setCell(m_tblDevices, i, 1, r.description);
        setCell(m_tblDevices, i, 2, r.manufacturer);
        setCell(m_tblDevices, i, 3, r.serialNumber);
        setCell(m_tblDevices, i, 4, r.stateText);
    }
    if (pickedRow >= 0) {
        const int row = int(paths.indexOf(picked));
        QItemSelectionModel *selection = m_tblDevices->selectionModel();
        if (row < 0) {
            selection->clearSelection();
            selection->clearCurrentIndex();
        } else if (row != m_tblDevices->currentRow() || !selection->isRowSelected(row, QModelIndex())) {
            selection->setCurrentIndex(m_tblDevices->model()->index(row, pickedColumn),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    m_filling = false;

    if (paths != m_offered) {
        // The typed text, the cursor and the marked part stay as they are while the items
        // change under them.
        QLineEdit *line = m_cboDevice->lineEdit();
        const QString typed = line->text();
        const int cursor = line->cursorPosition();
        const int marked = line->selectionLength();
        const int markStart = line->selectionStart();
        m_cboDevice->clear();
        m_cboDevice->addItems(paths);
        m_cboDevice->setEditText(typed);
        if (marked > 0 && cursor == markStart)
            line->setSelection(markStart + marked, -marked);
        else if (marked > 0)
            line->setSelection(markStart, marked);
        else
            line->setCursorPosition(cursor);
        m_offered = paths;
    }
}

qint16 PortsForm::chosenPort() const
{
    return qint16(m_cboPort->currentData().toInt());
}

void PortsForm::assignClicked()
{
    const QPointer<PortsForm> self(this);
    const bool done = Ports::assign(chosenPort(), m_cboDevice->currentText(), m_store, m_lister, m_boxes);
    if (self && done)
        refresh();
}

void PortsForm::removeClicked()
{
    const QPointer<PortsForm> self(this);
    const bool done = Ports::unassign(chosenPort(), m_store, m_boxes);
    if (self && done)
        refresh();
}

void PortsForm::keyPressEvent(QKeyEvent *event)
{
    // As in the settings window, Escape closes nothing: the window closes by "Chiudi" or
    // its close button only.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
