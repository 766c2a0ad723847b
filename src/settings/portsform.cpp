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
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTimer>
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

// The headings' row at least as tall as a line of their text. The header's own height hint
// can leave its labels a pixel short of that under Windows' text layout; the height does not
// follow the window's scale, so growing the window would not help.
void fitHeadingsHeight(QTableWidget *t)
{
    QHeaderView *header = t->horizontalHeader();
    const int hinted = header->sizeHint().height();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, header->defaultSectionSize(), hinted);
    const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    const int lacking = header->fontMetrics().height() - room.height();
    if (lacking > 0)
        header->setMinimumHeight(hinted + lacking);
}

} // namespace

PortsForm::PortsForm(SettingsStore &store, const DeviceLister &lister, MessageBoxes &boxes,
                     QWidget *parent)
    : QDialog(parent), m_store(store), m_lister(lister), m_boxes(boxes)
{
    setObjectName(QStringLiteral("porte_seriali_form"));
    setWindowTitle(QStringLiteral("Porte seriali"));
    // Like the settings window: fixed border, close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    buildControls();
    fitLayoutToTexts();
    new FrameCentring(this);
    refresh();
    m_cboPort->setCurrentIndex(0);

    m_timer = new QTimer(this);
    m_timer->setInterval(refreshMs);
    connect(m_timer, &QTimer::timeout, this, &PortsForm::refresh);
    m_timer->start();
}

PortsForm *PortsForm::showOnce(QPointer<PortsForm> &window, SettingsStore &store,
                               const DeviceLister &lister, MessageBoxes &boxes)
{
    if (!window)
        window = new PortsForm(store, lister, boxes);
    showInFront(window);
    return window;
}

template<typename Widget>
Widget *PortsForm::place(Widget *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    m_layout.push_back({w, QRect(left, top, width, height)});
    return w;
}

void PortsForm::buildControls()
{
    auto *lblPorts = place(new QLabel(QStringLiteral("&Porte"), this), "lblPorts", 120, 90, 4000, 255);
    m_tblPorts = place(table(this, "tblPorts",
                             {QStringLiteral("Porta"), QStringLiteral("Dispositivo"), QStringLiteral("Stato")},
                             QStringLiteral("Porte")),
                       "tblPorts", 120, 345, 8760, 2760);
    m_tblPorts->setRowCount(Ports::portCount);
    m_columns.push_back({m_tblPorts, 0, 900});
    m_columns.push_back({m_tblPorts, 1, 3450});
    lblPorts->setBuddy(m_tblPorts);

    auto *lblDevices = place(new QLabel(QStringLiteral("D&ispositivi trovati"), this), "lblDevices",
                             120, 3225, 4000, 255);
    m_tblDevices = place(table(this, "tblDevices",
                               {QStringLiteral("Dispositivo"), QStringLiteral("Descrizione"),
                                QStringLiteral("Produttore"), QStringLiteral("Numero di serie"),
                                QStringLiteral("Stato")},
                               QStringLiteral("Dispositivi trovati")),
                         "tblDevices", 120, 3480, 8760, 1500);
    m_columns.push_back({m_tblDevices, 0, 3300});
    m_columns.push_back({m_tblDevices, 1, 1950});
    m_columns.push_back({m_tblDevices, 2, 1200});
    m_columns.push_back({m_tblDevices, 3, 1500});
    lblDevices->setBuddy(m_tblDevices);

    auto *lblPort = place(new QLabel(QStringLiteral("P&orta:"), this), "lblPort", 120, 5190, 600, 285);
    m_cboPort = place(new QComboBox(this), "cboPort", 735, 5145, 1125, 315);
    for (int n = 1; n <= Ports::portCount; ++n)
        m_cboPort->addItem(QStringLiteral("Com%1").arg(n), n);
    lblPort->setBuddy(m_cboPort);

    auto *lblDevice = place(new QLabel(QStringLiteral("&Dispositivo:"), this), "lblDevice",
                            1980, 5190, 1155, 285);
    m_cboDevice = place(new QComboBox(this), "cboDevice", 3150, 5145, 2955, 315);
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

    m_cmdAssign = place(new QPushButton(QStringLiteral("&Assegna"), this), "cmdAssign", 6225, 5130, 1260, 345);
    m_cmdAssign->setDefault(true);
    m_cmdAssign->setAutoDefault(true);
    m_cmdRemove = place(new QPushButton(QStringLiteral("&Rimuovi"), this), "cmdRemove", 7620, 5130, 1260, 345);
    m_cmdRemove->setAutoDefault(false);
    // Named without the access key's mark, and told what they act on.
    m_cmdAssign->setAccessibleName(QStringLiteral("Assegna"));
    m_cmdAssign->setAccessibleDescription(QStringLiteral("Assegna alla porta scelta il dispositivo scelto"));
    m_cmdRemove->setAccessibleName(QStringLiteral("Rimuovi"));
    m_cmdRemove->setAccessibleDescription(
        QStringLiteral("Toglie l'assegnazione della porta scelta, che torna al dispositivo predefinito"));

    m_lblHint = place(new QLabel(QStringLiteral("Dopo l'assegnazione scegliere la stessa porta in \"Setup COM\"."), this),
                      "lblHint", 120, 5685, 7380, 285);
    m_cmdClose = place(new QPushButton(QStringLiteral("&Chiudi"), this), "cmdClose", 7620, 5640, 1260, 345);
    m_cmdClose->setAutoDefault(false);
    m_cmdClose->setAccessibleName(QStringLiteral("Chiudi"));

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

void PortsForm::layOut(const TwipsScale &scale)
{
    setFixedSize(scale.size(9000, 6180));
    for (const auto &[widget, rect] : m_layout)
        widget->setGeometry(scale.rect(rect.left(), rect.top(), rect.width(), rect.height()));
    for (const Column &c : m_columns)
        c.table->setColumnWidth(c.column, scale.px(c.width));
    m_tblDevices->horizontalHeader()->setMinimumSectionSize(scale.px(900));
}

// The layout grows with the desktop's font and dpi. Should a face still be too wide for
// a caption, a heading or a port's name, the layout grows further until they fit; the
// text keeps the size the user's font gives it.
void PortsForm::fitLayoutToTexts()
{
    const auto fits = [this] {
        for (const QLabel *label : findChildren<QLabel *>()) {
            const QFontMetrics fm = label->fontMetrics();
            const QRect room = label->contentsRect();
            if (fm.horizontalAdvance(QString(label->text()).remove(u'&')) > room.width()
                || fm.height() > room.height())
                return false;
        }
        for (const QPushButton *button : findChildren<QPushButton *>()) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics fm = button->fontMetrics();
            if (fm.horizontalAdvance(QString(button->text()).remove(u'&')) > room.width()
                || fm.height() > room.height())
                return false;
        }
        QStyleOptionComboBox option;
        option.initFrom(m_cboPort);
        const QRect field = m_cboPort->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, m_cboPort);
        for (int i = 0; i < m_cboPort->count(); ++i) {
            if (m_cboPort->fontMetrics().horizontalAdvance(m_cboPort->itemText(i)) > field.width())
                return false;
        }
        // The headings of the columns of fixed width (the last follows the table's), and
        // the ports' names; the other cells hold what the system reports.
        for (const Column &c : m_columns) {
            const QHeaderView *header = c.table->horizontalHeader();
            QStyleOptionHeader heading;
            heading.initFrom(header);
            heading.rect = QRect(0, 0, c.table->columnWidth(c.column), header->sizeHint().height());
            heading.text = c.table->horizontalHeaderItem(c.column)->text();
            const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &heading, header);
            if (header->fontMetrics().horizontalAdvance(heading.text) > room.width())
                return false;
        }
        const int nameRoom = m_tblPorts->columnWidth(0)
            - 2 * (m_tblPorts->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tblPorts) + 1);
        for (int i = 0; i < m_cboPort->count(); ++i) {
            if (m_tblPorts->fontMetrics().horizontalAdvance(m_cboPort->itemText(i)) > nameRoom)
                return false;
        }
        return true;
    };
    for (QTableWidget *t : {m_tblPorts, m_tblDevices})
        fitHeadingsHeight(t);
    TwipsScale scale = TwipsScale::forWindow(this, font());
    layOut(scale);
    const double most = scale.factor() * 3;
    while (!fits() && scale.factor() < most) {
        scale = scale.grownBy(1.05);
        layOut(scale);
    }
}




void PortsForm::refresh()
{
    fillPorts();
    fillDevices();
}

void PortsForm::fillPorts()
{
    const QList<Ports::PortRow> rows = Ports::portRows(m_store, m_lister);
    for (int i = 0; i < rows.size() && i < m_tblPorts->rowCount(); ++i) {
        const Ports::PortRow &r = rows[i];
        setCell(m_tblPorts, i, 0, r.name);
        if (r.device.isEmpty()) {
            setCell(m_tblPorts, i, 1, QStringLiteral("nessuno"), r.reason);
            setCell(m_tblPorts, i, 2, r.stateText, r.reason);
            continue;
        }
        const QString device = Ports::shown(r.device);
        setCell(m_tblPorts, i, 1, r.bound ? device : QStringLiteral("%1 (predefinito)").arg(device),
                r.bound ? QStringLiteral("%1, assegnato nella mappa delle porte").arg(device)
                        : QStringLiteral("%1, il nome predefinito di %2").arg(device, r.name));
        setCell(m_tblPorts, i, 2, r.stateText);
    }
}

void PortsForm::fillDevices()
{
    const QList<Ports::DeviceRow> rows = Ports::deviceRows(m_lister);
    QStringList paths;
    for (const Ports::DeviceRow &r : rows)
        paths << r.path;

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
            tip = QStringLiteral("%1, nome stabile di %2").arg(path, Ports::shown(r.target));
        else if (!r.stableName.isEmpty())
            tip = QStringLiteral("%1, meglio assegnare il nome stabile %2").arg(path, Ports::shown(r.stableName));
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
