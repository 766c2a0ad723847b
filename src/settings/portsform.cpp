#include "settings/portsform.h"

#include "device/devicelister.h"
#include "device/serialport.h"
#include "settings/comsetchoice.h"
#include "settings/portschoice.h"
#include "widgets/framecentring.h"
#include "widgets/showinfront.h"

#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace {

// A table that asks for the room its headings and cells need: every column as wide as its
// widest text, the rows up to rowsShown without scrolling. Its columns follow their
// contents, so a text that a refresh makes longer widens its column rather than being cut;
// where the window cannot give that room, the table scrolls.
class FittedTable : public QTableWidget
{
public:
    FittedTable(int columns, int rowsShown, QWidget *parent)
        : QTableWidget(0, columns, parent), m_rowsShown(rowsShown)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override
    {
        ensurePolished();
        const int frame = 2 * frameWidth();
        const int rows = std::max(1, std::min(rowCount(), m_rowsShown));
        const int rowHeight = verticalHeader()->defaultSectionSize();
        // Worked out from the cells rather than read from the header: the header sizes
        // its sections to their contents only on a later pass, and until then its length
        // is that of the texts before.
        int width = frame;
        for (int c = 0; c < columnCount(); ++c)
            width += std::max(horizontalHeader()->sectionSizeHint(c), sizeHintForColumn(c));
        // Rows beyond those shown scroll, and their bar takes room beside the columns.
        if (rowCount() > m_rowsShown)
            width += verticalScrollBar()->sizeHint().width();
        const int height = frame + horizontalHeader()->sizeHint().height() + rows * rowHeight;
        return {width, height};
    }

private:
    int m_rowsShown;
};

QTableWidget *table(QWidget *parent, const char *name, const QStringList &headers,
                    const QString &accessibleName, int rowsShown)
{
    auto *t = new FittedTable(int(headers.size()), rowsShown, parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setAccessibleName(accessibleName);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(false);
    t->setTextElideMode(Qt::ElideNone);
    // Each column as wide as its heading and its widest cell, the last one included.
    t->horizontalHeader()->setStretchLastSection(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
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

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    // Named without the access key's mark.
    b->setAccessibleName(QString(text).remove(u'&'));
    return b;
}

QLabel *label(const QString &text, const char *name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

PortsForm::PortsForm(SettingsStore &store, const DeviceLister &lister, MessageBoxes &boxes,
                     std::unique_ptr<DeviceWatch> watch, QPointer<SerialPort> port, QWidget *parent)
    : QDialog(parent), m_store(store), m_lister(lister), m_boxes(boxes), m_port(std::move(port))
{
    setObjectName(QStringLiteral("porte_seriali_form"));
    setWindowTitle(tr("Porte seriali"));
    // Like the settings window, a close button only; its size follows what it shows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    buildControls();
    // Before the first refresh, which tells the watch what to follow.
    if (watch) {
        m_watch = watch.release();
        m_watch->setParent(this);
        connect(m_watch, &DeviceWatch::changed, this, &PortsForm::refresh);
    }
    refresh();
    m_cboPort->setCurrentIndex(0);
    fitToContents();
    new FrameCentring(this);
}

PortsForm *PortsForm::showOnce(QPointer<PortsForm> &window, SettingsStore &store,
                               const DeviceLister &lister, MessageBoxes &boxes,
                               const DeviceWatchMaker &makeWatch, QPointer<SerialPort> port)
{
    if (!window)
        window = new PortsForm(store, lister, boxes, makeWatch ? makeWatch() : nullptr, std::move(port));
    showInFront(window);
    return window;
}

void PortsForm::buildControls()
{
    auto *lblPorts = label(tr("&Porte"), "lblPorts", this);
    m_tblPorts = table(this, "tblPorts",
                       {tr("Porta"), tr("Dispositivo"), tr("Stato")},
                       tr("Porte"), Ports::portCount);
    m_tblPorts->setRowCount(Ports::portCount);
    lblPorts->setBuddy(m_tblPorts);

    auto *lblDevices = label(tr("D&ispositivi trovati"), "lblDevices", this);
    // Their cells hold what the system reports; a machine with many ports scrolls.
    m_tblDevices = table(this, "tblDevices",
                         {tr("Dispositivo"), tr("Descrizione"), tr("Produttore"),
                          tr("Numero di serie"), tr("Stato")},
                         tr("Dispositivi trovati"), 6);
    lblDevices->setBuddy(m_tblDevices);

    auto *lblPort = label(tr("P&orta:"), "lblPort", this);
    m_cboPort = new QComboBox(this);
    m_cboPort->setObjectName(QStringLiteral("cboPort"));
    for (int n = 1; n <= Ports::portCount; ++n)
        m_cboPort->addItem(QStringLiteral("Com%1").arg(n), n);
    m_cboPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblPort->setBuddy(m_cboPort);

    auto *lblDevice = label(tr("&Dispositivo:"), "lblDevice", this);
    m_cboDevice = new QComboBox(this);
    m_cboDevice->setObjectName(QStringLiteral("cboDevice"));
    // One of the devices found, or any path typed in (a link the simulator made, say); on
    // Windows a COM port's name.
    m_cboDevice->setEditable(true);
    m_cboDevice->setInsertPolicy(QComboBox::NoInsert);
    m_cboDevice->lineEdit()->setMaxLength(int(PortSurvey::maxDeviceLength));
    m_cboDevice->lineEdit()->setPlaceholderText(Ports::devicePlaceholder());
    // Room for a by-id name's start; longer ones scroll within the field.
    m_cboDevice->setMinimumContentsLength(20);
    m_cboDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cboDevice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Completion in a list under the field rather than inline: an inline completion takes
    // the first Enter for itself whenever the text is selected, as it is on Tab, so that
    // Enter would not reach "Assegna" (or would put back a stale completion in place of
    // the typed text). Device names differ by case outside Windows.
    m_cboDevice->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_cboDevice->completer()->setCaseSensitivity(Ports::deviceNameCase());
    lblDevice->setBuddy(m_cboDevice);

    m_cmdAssign = button(tr("&Assegna"), "cmdAssign", this);
    m_cmdAssign->setDefault(true);
    m_cmdAssign->setAutoDefault(true);
    m_cmdRemove = button(tr("&Rimuovi"), "cmdRemove", this);
    // Told what they act on.
    m_cmdAssign->setAccessibleDescription(tr("Assegna alla porta scelta il dispositivo scelto"));
    m_cmdRemove->setAccessibleDescription(
        tr("Toglie l'assegnazione della porta scelta, che torna al dispositivo predefinito"));

    // The offer after "Assegna", in place of the hint while it shows.
    m_offer = new QWidget(this);
    m_offer->setObjectName(QStringLiteral("offer"));
    m_lblOffer = label(QString(), "lblOffer", m_offer);
    m_lblOffer->setWordWrap(true);
    m_cmdUsePort = button(tr("&Usa come porta del pannello"), "cmdUsePort", m_offer);
    m_cmdKeepPort = button(tr("&Non ora"), "cmdKeepPort", m_offer);
    m_cmdUsePort->setAccessibleDescription(
        tr("Applica e salva la porta come \"Setup COM\" con OK, con le impostazioni di ora"));
    m_cmdKeepPort->setAccessibleDescription(tr("Lascia la porta del pannello com'è"));
    auto *offerRow = new QHBoxLayout(m_offer);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->addWidget(m_lblOffer, 1);
    offerRow->addWidget(m_cmdUsePort);
    offerRow->addWidget(m_cmdKeepPort);
    m_offer->hide();

    m_lblHint = label(tr("Dopo l'assegnazione scegliere la stessa porta in \"Setup COM\"."), "lblHint", this);
    m_lblHint->setWordWrap(true);
    m_cmdClose = button(tr("&Chiudi"), "cmdClose", this);

    // The choice, and under it its buttons, so that a large font does not make the window
    // wider than the tables need.
    auto *choice = new QHBoxLayout;
    choice->addWidget(lblPort);
    choice->addWidget(m_cboPort);
    choice->addSpacing(12);
    choice->addWidget(lblDevice);
    choice->addWidget(m_cboDevice, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_cmdAssign);
    actions->addWidget(m_cmdRemove);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_lblHint, 1);
    bottom->addWidget(m_cmdClose);
    auto *page = new QVBoxLayout(this);
    page->addWidget(lblPorts);
    // No stretch: at its size each table gets the rows it asks for; room the user adds is
    // shared between them.
    page->addWidget(m_tblPorts);
    page->addSpacing(6);
    page->addWidget(lblDevices);
    page->addWidget(m_tblDevices);
    page->addSpacing(6);
    page->addLayout(choice);
    page->addLayout(actions);
    page->addWidget(m_offer);
    page->addLayout(bottom);

    connect(m_cmdAssign, &QPushButton::clicked, this, &PortsForm::assignClicked);
    connect(m_cmdRemove, &QPushButton::clicked, this, &PortsForm::removeClicked);
    connect(m_cmdClose, &QPushButton::clicked, this, &PortsForm::close);
    connect(m_cmdUsePort, &QPushButton::clicked, this, &PortsForm::offerTaken);
    connect(m_cmdKeepPort, &QPushButton::clicked, this, &PortsForm::offerDeclined);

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

    QWidget *order[] = {m_tblPorts,  m_tblDevices,  m_cboPort,     m_cboDevice, m_cmdAssign,
                        m_cmdRemove, m_cmdUsePort, m_cmdKeepPort, m_cmdClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// As large as the contents ask, within the screen's free area less the frame the window
// manager adds; once shown it only grows, as the user may have made it larger.
void PortsForm::fitToContents()
{
    // A font whose lines lie closer than its glyphs are tall (a negative leading, as some
    // font engines report) gives a label or a heading a pixel less than its text: each is
    // held at least as tall as its text.
    for (QLabel *l : findChildren<QLabel *>())
        l->setMinimumHeight(l->wordWrap() ? 0 : l->fontMetrics().height());
    for (QTableWidget *t : {m_tblPorts, m_tblDevices}) {
        QHeaderView *header = t->horizontalHeader();
        header->setMinimumHeight(0);
        QStyleOptionHeader option;
        option.initFrom(header);
        option.rect = QRect(0, 0, 100, header->sizeHint().height());
        const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        const int missing = header->fontMetrics().height() - room.height();
        if (missing > 0)
            header->setMinimumHeight(header->sizeHint().height() + missing);
    }
    // The layout keeps the tables' hints from before their cells changed.
    m_tblPorts->updateGeometry();
    m_tblDevices->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = on ? on->availableGeometry() : QRect();
    // The frame as the window manager drew it, or before that a title bar's worth.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.isEmpty()) {
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    if (m_fitted)
        wanted = wanted.expandedTo(size());
    if (!room.isEmpty())
        wanted = wanted.boundedTo(room.size() - frame);
    m_fitted = true;
    if (wanted == size())
        return;
    resize(wanted);
    // Grown while shown, it stays on the screen.
    if (isVisible() && !room.isEmpty()) {
        const QRect outer = frameGeometry();
        const int dx = std::min(0, room.right() - outer.right()) + std::max(0, room.left() - outer.left());
        const int dy = std::min(0, room.bottom() - outer.bottom()) + std::max(0, room.top() - outer.top());
        if (dx != 0 || dy != 0)
            move(pos() + QPoint(dx, dy));
    }
}

void PortsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToContents();
}

void PortsForm::refresh()
{
    fillPorts();
    fillDevices();
    // A longer text, or a device more, may need more room than the window has.
    if (m_fitted)
        fitToContents();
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
    const qint16 number = chosenPort();
    const bool done = Ports::assign(number, m_cboDevice->currentText(), m_store, m_lister, m_boxes);
    if (!self)
        return;
    hideOffer();
    if (done) {
        refresh();
        offerPort(number);
    }
}

void PortsForm::removeClicked()
{
    const QPointer<PortsForm> self(this);
    const bool done = Ports::unassign(chosenPort(), m_store, m_boxes);
    if (self && done) {
        hideOffer();
        refresh();
    }
}

// Binding a Com and making it the panel's port are two steps, as two windows have always
// kept them; the second is offered here so the user need not know of the other window.
void PortsForm::offerPort(qint16 number)
{
    if (!m_port)
        return;
    m_offeredPort = number;
    if (m_port->commPort() == number) {
        m_lblOffer->setText(tr("Com%1 è già la porta del pannello.").arg(number));
        m_cmdUsePort->hide();
        m_cmdKeepPort->hide();
    } else {
        m_lblOffer->setText(tr("Usare Com%1 come porta del pannello? È come sceglierla in \"Setup COM\" "
                                           "e premere OK.")
                                .arg(number));
        m_cmdUsePort->show();
        m_cmdKeepPort->show();
    }
    m_lblHint->hide();
    m_offer->show();
    fitToContents();
}

void PortsForm::offerTaken()
{
    const QPointer<PortsForm> self(this);
    const qint16 number = m_offeredPort;
    const bool hadFocus = m_offer->isAncestorOf(focusWidget());
    const ComSet::ApplyResult result = ComSet::applyPortNumber(number, m_port, m_store, m_boxes);
    if (!self)
        return;
    if (result == ComSet::ApplyResult::Applied) {
        m_lblOffer->setText(tr("Com%1 è ora la porta del pannello.").arg(number));
        m_cmdUsePort->hide();
        m_cmdKeepPort->hide();
    } else {
        // The box has told why; the panel's port is as the refusal left it.
        hideOffer();
    }
    if (hadFocus)
        m_cmdAssign->setFocus(Qt::OtherFocusReason);
}

void PortsForm::offerDeclined()
{
    const bool hadFocus = m_offer->isAncestorOf(focusWidget());
    hideOffer();
    if (hadFocus)
        m_cmdAssign->setFocus(Qt::OtherFocusReason);
}

void PortsForm::hideOffer()
{
    m_offeredPort = 0;
    m_offer->hide();
    m_lblHint->show();
}
