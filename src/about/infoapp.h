#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class UrlOpener;

// The About window. Its objectName is "Info_app", the name the rest of the system knows
// it by; the class is named for C++.
//
// Built afresh each time it is shown and destroyed when closed, so every opening fills
// the lines again and starts the link line in the default text colour.
class InfoApp : public QWidget
{
    Q_OBJECT
public:
    // The opener is not owned and must outlive the window.
    explicit InfoApp(UrlOpener &opener, QWidget *parent = nullptr);

    // The window exists at most once: shows the one held in `window`, loading a new one
    // if none is open and bringing the open one to the front otherwise. Modeless and
    // without an owner, so it stays when the main window closes and the program ends
    // only once it has closed too.
    static InfoApp *showOnce(QPointer<InfoApp> &window, UrlOpener &opener);

    // Opens "http://" followed by the link line's text.
    void open_link();

protected:
    // Reached only by moves over the window's margins: Frame1 keeps its own moves.
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    static constexpr int linkLine = 2;

    void load();
    void setLinkHighlighted(bool highlighted);

    UrlOpener &m_opener;
    QGroupBox *m_frame = nullptr;
    QLabel *m_title = nullptr;
    std::array<QLabel *, 4> m_lines{};
    QPushButton *m_ok = nullptr;
};
