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
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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

// A flow option that a click anywhere on it switches on. Qt's own takes a click only over
// its indicator and text (the style's click rectangle), so a click in the empty part of a
// wide option with a short text ("RTS") would only give it the focus; the option's whole
// width is where the user sees it.
class FlowOption : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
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

QStringList texts(const QList<ComSet::ListItem> &items)
{
    QStringList out;
    for (const ComSet::ListItem &item : items)
        out << item.text;
    return out;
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
    : QDialog(parent), m_port(std::move(port)), m_store(store), m_boxes(boxes), m_lister(lister),
      m_layout(this, 6015, 4260)
{
    setObjectName(QStringLiteral("com_set_form"));
    setWindowTitle(tr("Proprietà porta di comunicazione"));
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
    // Grown by the desktop's font, not by the window's own smaller text.
    m_layout.fit(TwipsScale::forWindow(this, QApplication::font()));

    new FrameCentring(this);
    placeSettingsOnTab();
    loadPropertySettings();
}

QComboBox *ComSetForm::dropDownList(QWidget *parent, const char *name, int left, int top, int width,
                                     const QList<ComSet::ListItem> &items)
{
    // Not editable: the user picks one of the items and cannot type.
    QComboBox *list = m_layout.place(new QComboBox(parent), name, left, top, width, 315);
    // Loading fills the list once the layout is settled; its items must fit all the same.
    m_layout.mustShow(list, texts(items));
    return list;
}

QLabel *ComSetForm::label(QWidget *parent, const char *name, const QString &text, QWidget *buddy,
                          int left, int top, int width, int height)
{
    QLabel *label = m_layout.place(new QLabel(text, parent), name, left, top, width, height);
    // Names the list to a screen reader, rather than the list's current item.
    label->setBuddy(buddy);
    m_layout.mustShow(label);
    return label;
}

ComSetForm *ComSetForm::showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                 SettingsStore &store, MessageBoxes &boxes)
{
    return showOnce(window, std::move(port), store, boxes, systemLister());
}

ComSetForm *ComSetForm::showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                 SettingsStore &store, MessageBoxes &boxes,
                                 const DeviceLister &lister, const DeviceWatchMaker &makeWatch)
{
    if (!window) {
        window = new ComSetForm(std::move(port), store, boxes, lister);
        if (makeWatch)
            window->watchDevices(makeWatch());
    }
    showInFront(window);
    return window;
}

void ComSetForm::buildControls()
{
    auto *tab = m_layout.place(new TabStrip(this), "tabSettings", 90, 105, 5820, 4065);
    tab->addTab(new QWidget(tab), tr("Proprietà"));
    m_tabSettings = tab;

    m_fraSettings = m_layout.place(new QFrame(this), "fraSettings", 255, 570, 5445, 3495);
    m_fraSettings->setFrameShape(QFrame::NoFrame);

    m_frame5 = m_layout.place(new QGroupBox(tr("&Controllo di flusso"), m_fraSettings),
                              "Frame5", 2595, 1635, 1620, 1770);
    m_cmdOK = m_layout.place(new QPushButton(tr("OK"), m_fraSettings), "cmdOK", 4335,
                             705, 1080, 300);
    m_cmdOK->setDefault(true);
    m_cboPort = dropDownList(m_fraSettings, "cboPort", 900, 150, 1425, ComSet::portItems());
    m_fraConnection =
        m_layout.place(new QGroupBox(tr("Impostazioni connessione"), m_fraSettings),
                       "fraConnection", 180, 1635, 2325, 1770);
    label(m_fraSettings, "Label1", tr("Porta:"), m_cboPort, 330, 180, 495, 315);
    m_cboDataBits = dropDownList(m_fraConnection, "cboDataBits", 1050, 330, 1140, ComSet::dataBitsItems());
    m_cboParity = dropDownList(m_fraConnection, "cboParity", 1050, 810, 1140, ComSet::parityItems());
    m_cboStopBits = dropDownList(m_fraConnection, "cboStopBits", 1050, 1260, 1140, ComSet::stopBitsItems());
    label(m_fraConnection, "Label3", tr("Bit di dati:"), m_cboDataBits, 180, 375, 825, 285);
    label(m_fraConnection, "Label4", tr("Parità:"), m_cboParity, 180, 855, 615, 285);
    label(m_fraConnection, "Label5", tr("Bit di stop:"), m_cboStopBits, 180, 1320, 885, 285);
    m_frame1 = m_layout.place(new QGroupBox(tr("Velocità massima"), m_fraSettings),
                              "Frame1", 180, 630, 2340, 870);
    m_cboSpeed = dropDownList(m_frame1, "cboSpeed", 375, 330, 1695, ComSet::speedItems());
    m_cmdCancel = m_layout.place(new QPushButton(tr("Annulla"), m_fraSettings),
                                 "cmdCancel", 4335, 1065, 1080, 300);
    // The group boxes' titles must show whole. OK and Annulla are not held to their texts:
    // 300 twips high, they leave less than a line for it under Windows' button margins, and
    // the window would grow there for that alone.
    for (const QGroupBox *box : {m_frame5, m_fraConnection, m_frame1})
        m_layout.mustShow(box);

    const QString flowTexts[] = {tr("Nessuno"), QStringLiteral("Xon/Xoff"),
                                 QStringLiteral("RTS"), QStringLiteral("Xon/RTS")};
    for (int i = 0; i < ComSet::flowModeCount; ++i) {
        QRadioButton *option = m_layout.place(new FlowOption(flowTexts[i], m_frame5),
                                      QStringLiteral("optFlow_%1").arg(i), 180, 345 + 300 * i, 1095, 255);
        m_layout.mustShow(option);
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

void ComSetForm::showPortToolTips()
{
    QStringList devices;
    const QStringList tips = ComSet::portToolTips(m_store, m_lister, &devices);
    // A bound terminal or link, and the devices' lock files, count for the watch too.
    if (m_watch)
        m_watch->follow(devices);
    for (int i = 0; i < tips.size() && i < m_cboPort->count(); ++i) {
        if (m_cboPort->itemData(i, Qt::ToolTipRole).toString() != tips[i])
            m_cboPort->setItemData(i, tips[i], Qt::ToolTipRole);
    }
}

void ComSetForm::watchDevices(std::unique_ptr<DeviceWatch> watch)
{
    if (!watch)
        return;
    delete m_watch;
    m_watch = watch.release();
    m_watch->setParent(this);
    connect(m_watch, &DeviceWatch::changed, this, &ComSetForm::showPortToolTips);
    // What the tooltips tell of, from now on.
    showPortToolTips();
}

void ComSetForm::loadPropertySettings()
{
    fill(m_cboPort, ComSet::portItems());
    showPortToolTips();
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
