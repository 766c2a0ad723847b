#include "settings/comsetform.h"

#include "widgets/framecentring.h"
#include "widgets/showinfront.h"
#include "widgets/twips.h"
#include "device/devicelister.h"
#include "device/serialport.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// A tab strip that tells where its pages go, so a control can be laid over that area.
class TabStrip : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;

    QRect clientArea() const
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

// The text of the window, against the desktop's font: the layout was drawn for a narrow
// 8-point face, whose widths the desktop's sans has at 7.5 of its default 9 points.
constexpr double textPoints = 7.5;

// A larger desktop font grows the layout (TwipsScale) and the text with it, in the same
// proportion; the text is never made larger than the desktop's own.
QFont textFont(QFont desktop)
{
    const double growth = TwipsScale::fontGrowth(desktop);
    const double ratio = textPoints / TwipsScale::layoutFontPoints;
    if (desktop.pointSizeF() > 0)
        desktop.setPointSizeF(std::min(desktop.pointSizeF(), textPoints * growth));
    else if (desktop.pixelSize() > 0)
        desktop.setPixelSize(std::max(1, int(std::lround(desktop.pixelSize() * ratio))));
    return desktop;
}

// Where the style draws a group box's title; it runs past the box when the box is too
// narrow for it.
QRect titleRect(const QGroupBox *box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

void fill(QComboBox *list, const QList<ComSet::ListItem> &items)
{
    for (const ComSet::ListItem &item : items)
        list->addItem(item.text, item.value);
}

// No match selects nothing rather than keeping the first item, so a value the lists do
// not offer is not applied by mistake on OK.
void select(QComboBox *list, const QVariant &value)
{
    list->setCurrentIndex(list->findData(value));
}

const DeviceLister &systemLister()
{
    static const SystemDeviceLister lister;
    return lister;
}

} // namespace

ComSetForm::ComSetForm(QPointer<SerialPort> port, SettingsStore &store, MessageBoxes &boxes,
                       QWidget *parent)
    : ComSetForm(std::move(port), store, boxes, systemLister(), parent)
{
}

ComSetForm::ComSetForm(QPointer<SerialPort> port, SettingsStore &store, MessageBoxes &boxes,
                       const DeviceLister &lister, QWidget *parent)
    : QDialog(parent), m_port(std::move(port)), m_store(store), m_boxes(boxes), m_lister(lister)
{
    setObjectName(QStringLiteral("com_set_form"));
    setWindowTitle(QStringLiteral("Proprietà porta di comunicazione"));
    // Fixed dialog border with a close button only. Without an owner a dialog gets no
    // task-bar entry from most window managers; Qt offers no portable flag to force it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(makeIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(textFont(font()));
    buildControls();
    setFocusOrder();
    fitLayoutToTexts();

    new FrameCentring(this);
    placeSettingsOnTab();
    loadPropertySettings();
}

template<typename Widget>
Widget *ComSetForm::place(Widget *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    m_layout.push_back({w, QRect(left, top, width, height)});
    return w;
}

QComboBox *ComSetForm::dropDownList(QWidget *parent, const char *name, int left, int top, int width)
{
    // Not editable: the user picks one of the items and cannot type.
    return place(new QComboBox(parent), name, left, top, width, 315);
}

QLabel *ComSetForm::label(QWidget *parent, const char *name, const QString &text, QWidget *buddy,
                          int left, int top, int width, int height)
{
    QLabel *label = place(new QLabel(text, parent), name, left, top, width, height);
    // Names the list to a screen reader, rather than the list's current item.
    label->setBuddy(buddy);
    return label;
}

void ComSetForm::layOut(const TwipsScale &scale)
{
    setFixedSize(scale.size(6015, 4260));
    for (const auto &[widget, rect] : m_layout)
        widget->setGeometry(scale.rect(rect.left(), rect.top(), rect.width(), rect.height()));
}

// The layout grows with the desktop's font and dpi. Should a face still be too wide for
// a control, the layout grows further until every caption and list item fits; the text
// keeps the size the user's font gives it.
void ComSetForm::fitLayoutToTexts()
{
    const auto fits = [this] {
        for (const QLabel *label : findChildren<QLabel *>()) {
            if (label->fontMetrics().horizontalAdvance(label->text()) > label->width())
                return false;
        }
        for (const QGroupBox *box : findChildren<QGroupBox *>()) {
            if (titleRect(box).right() >= box->width())
                return false;
        }
        for (const QRadioButton *option : findChildren<QRadioButton *>()) {
            if (option->sizeHint().width() > option->width())
                return false;
        }
        // The lists are still empty: loading fills them, after the layout is settled.
        const std::pair<const QComboBox *, QList<ComSet::ListItem>> lists[] = {
            {m_cboPort, ComSet::portItems()},         {m_cboSpeed, ComSet::speedItems()},
            {m_cboDataBits, ComSet::dataBitsItems()}, {m_cboParity, ComSet::parityItems()},
            {m_cboStopBits, ComSet::stopBitsItems()},
        };
        for (const auto &[list, items] : lists) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            const int room = list->style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, list)
                                 .width();
            for (const ComSet::ListItem &item : items) {
                if (list->fontMetrics().horizontalAdvance(item.text) > room)
                    return false;
            }
        }
        return true;
    };
    TwipsScale scale = TwipsScale::forWindow(this, QApplication::font());
    layOut(scale);
    const double most = scale.factor() * 3;
    while (!fits() && scale.factor() < most) {
        scale = scale.grownBy(1.05);
        layOut(scale);
    }
}

ComSetForm *ComSetForm::showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                 SettingsStore &store, MessageBoxes &boxes)
{
    return showOnce(window, std::move(port), store, boxes, systemLister());
}

ComSetForm *ComSetForm::showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                 SettingsStore &store, MessageBoxes &boxes,
                                 const DeviceLister &lister)
{
    if (!window)
        window = new ComSetForm(std::move(port), store, boxes, lister);
    showInFront(window);
    return window;
}

void ComSetForm::buildControls()
{
    auto *tab = place(new TabStrip(this), "tabSettings", 90, 105, 5820, 4065);
    tab->addTab(new QWidget(tab), QStringLiteral("Proprietà"));
    m_tabSettings = tab;

    m_fraSettings = place(new QFrame(this), "fraSettings", 255, 570, 5445, 3495);
    m_fraSettings->setFrameShape(QFrame::NoFrame);

    m_frame5 = place(new QGroupBox(QStringLiteral("&Controllo di flusso"), m_fraSettings),
                     "Frame5", 2595, 1635, 1620, 1770);
    m_cmdOK = place(new QPushButton(QStringLiteral("OK"), m_fraSettings), "cmdOK", 4335, 705,
                    1080, 300);
    m_cmdOK->setDefault(true);
    m_cboPort = dropDownList(m_fraSettings, "cboPort", 900, 150, 1425);
    m_fraConnection =
        place(new QGroupBox(QStringLiteral("Impostazioni connessione"), m_fraSettings),
              "fraConnection", 180, 1635, 2325, 1770);
    label(m_fraSettings, "Label1", QStringLiteral("Porta:"), m_cboPort, 330, 180, 495, 315);
    m_cboDataBits = dropDownList(m_fraConnection, "cboDataBits", 1050, 330, 1140);
    m_cboParity = dropDownList(m_fraConnection, "cboParity", 1050, 810, 1140);
    m_cboStopBits = dropDownList(m_fraConnection, "cboStopBits", 1050, 1260, 1140);
    label(m_fraConnection, "Label3", QStringLiteral("Bit di dati:"), m_cboDataBits, 180, 375, 825, 285);
    label(m_fraConnection, "Label4", QStringLiteral("Parità:"), m_cboParity, 180, 855, 615, 285);
    label(m_fraConnection, "Label5", QStringLiteral("Bit di stop:"), m_cboStopBits, 180, 1320, 885, 285);
    m_frame1 = place(new QGroupBox(QStringLiteral("Velocità massima"), m_fraSettings),
                     "Frame1", 180, 630, 2340, 870);
    m_cboSpeed = dropDownList(m_frame1, "cboSpeed", 375, 330, 1695);
    m_cmdCancel = place(new QPushButton(QStringLiteral("Annulla"), m_fraSettings), "cmdCancel",
                        4335, 1065, 1080, 300);

    const QString flowTexts[] = {QStringLiteral("Nessuno"), QStringLiteral("Xon/Xoff"),
                                 QStringLiteral("RTS"), QStringLiteral("Xon/RTS")};
    for (int i = 0; i < ComSet::flowModeCount; ++i) {
        auto *option = new QRadioButton(flowTexts[i], m_frame5);
        option->setObjectName(QStringLiteral("optFlow_%1").arg(i));
        m_layout.push_back({option, QRect(180, 345 + 300 * i, 1095, 255)});
        connect(option, &QRadioButton::clicked, this, [this, i] { optFlowClicked(i); });
        option->installEventFilter(this);
        m_optFlow[std::size_t(i)] = option;
    }

    connect(m_cmdOK, &QPushButton::clicked, this, &ComSetForm::okClicked);
    // Nothing to undo: the window writes to the port only on OK.
    connect(m_cmdCancel, &QPushButton::clicked, this, &ComSetForm::reject);
}

void ComSetForm::setFocusOrder()
{
    QWidget *order[] = {m_tabSettings, m_cmdOK,       m_cboPort,   m_cboDataBits,
                        m_cboParity,   m_cboStopBits, m_cboSpeed,  m_cmdCancel,
                        m_optFlow[0],  m_optFlow[1],  m_optFlow[2], m_optFlow[3]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}



void ComSetForm::placeSettingsOnTab()
{
    m_tabSettings->ensurePolished();
    const QRect client = static_cast<TabStrip *>(m_tabSettings)->clientArea();
    m_fraSettings->move(m_tabSettings->pos() + client.topLeft());
    m_fraSettings->raise();
}

void ComSetForm::loadPropertySettings()
{
    fill(m_cboPort, ComSet::portItems());
    const QStringList tips = ComSet::portToolTips(m_store, m_lister);
    for (int i = 0; i < tips.size() && i < m_cboPort->count(); ++i)
        m_cboPort->setItemData(i, tips[i], Qt::ToolTipRole);
    fill(m_cboSpeed, ComSet::speedItems());
    fill(m_cboDataBits, ComSet::dataBitsItems());
    fill(m_cboParity, ComSet::parityItems());
    fill(m_cboStopBits, ComSet::stopBitsItems());

    const ComSet::Choice shown = ComSet::choiceFromPort(m_port);
    select(m_cboSpeed, shown.speed);
    select(m_cboParity, shown.parity);
    select(m_cboDataBits, shown.dataBits);
    select(m_cboStopBits, shown.stopBits);
    select(m_cboPort, shown.port);
    if (shown.flowIndex >= 0 && shown.flowIndex < ComSet::flowModeCount) {
        // setChecked raises no clicked signal, yet flowIndex must follow what is shown, so
        // OK applies the mode on screen even if the user never touches the options.
        m_optFlow[std::size_t(shown.flowIndex)]->setChecked(true);
        optFlowClicked(shown.flowIndex);
    }
}

void ComSetForm::optFlowClicked(int index)
{
    m_flowIndex = qint16(index);
}

ComSet::Choice ComSetForm::currentChoice() const
{
    ComSet::Choice c;
    c.port = m_cboPort->currentData().toInt();
    c.speed = m_cboSpeed->currentData().toString();
    c.parity = m_cboParity->currentData().toString();
    c.dataBits = m_cboDataBits->currentData().toString();
    c.stopBits = m_cboStopBits->currentData().toString();
    c.flowIndex = m_flowIndex;
    return c;
}

void ComSetForm::okClicked()
{
    const QPointer<ComSetForm> self(this);
    const ComSet::ApplyResult result = ComSet::apply(currentChoice(), m_port, m_store, m_boxes);
    if (self && result != ComSet::ApplyResult::Refused)
        accept();
}

// The four options are one stop of the Tab key, entered at the option that is on (the
// arrow keys move between them), as option groups behave on the desktop.
bool ComSetForm::focusNextPrevChild(bool next)
{
    const auto isOption = [this](const QWidget *w) {
        return std::find(m_optFlow.begin(), m_optFlow.end(), w) != m_optFlow.end();
    };
    const auto takesTab = [](const QWidget *w) {
        return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible()
            && w->isEnabled();
    };
    if (isOption(focusWidget())) {
        QWidget *w = next ? m_optFlow.back() : m_optFlow.front();
        do {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        } while (w && !isOption(w) && !takesTab(w));
        if (w && !isOption(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QDialog::focusNextPrevChild(next);
}

bool ComSetForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            for (QRadioButton *option : m_optFlow) {
                if (option->isChecked() && option != watched) {
                    option->setFocus(reason);
                    break;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ComSetForm::keyPressEvent(QKeyEvent *event)
{
    // No button of this window answers Escape; QDialog would take it for Cancel.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QIcon ComSetForm::makeIcon()
{
    // A nine-pin serial plug, in colours of the 16-colour palette and without smoothing
    // so that it stays within them.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x00, 0x00, 0x00));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    const QPoint shell[] = {{2, 8}, {29, 8}, {25, 23}, {6, 23}};
    p.drawPolygon(shell, int(std::size(shell)));
    p.setBrush(QColor(0xff, 0xff, 0x00));
    for (int i = 0; i < 5; ++i)
        p.drawRect(6 + 4 * i, 11, 2, 2);
    for (int i = 0; i < 4; ++i)
        p.drawRect(8 + 4 * i, 17, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x00, 0x80));
    p.drawRect(13, 24, 6, 8);
    p.end();
    return QIcon(pixmap);
}
