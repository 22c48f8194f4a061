/*
 * Builds the tool's single window from a fixed layout given in twips and ties its controls to free
 * handler functions that work on one shared FrmMain. The constructor sets font, palette and the
 * form's port, message hook and timer; then one build method per frame creates the controls and
 * stores their pointers in m_form. Naming the fields, chaining the tab order and connecting the
 * signals come last, because they read those pointers and look labels up by object name. After
 * that the handlers do the work: each signal passes m_form by reference, and load() runs the
 * start-up handler on the same form.
 */
#include "window/mainwindow.h"

#include "serial/commcontrol.h"
#include "window/addresstools.h"
#include "window/applicationidentity.h"
#include "window/bytebox.h"
#include "window/listfield.h"
#include "window/messagebox.h"
#include "window/parameterwriting.h"
#include "window/polling.h"
#include "window/porthandling.h"
#include "window/portlistmodel.h"
#include "window/receivedbox.h"
#include "window/receiveevent.h"
#include "window/replydiagnosis.h"
#include "window/statusimages.h"
#include "window/toolkittimer.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStringList>
#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

const QColor kRed(0xFF, 0x00, 0x00);
// Used twice by each lamp: as the tool tip, and as the first half of the accessible name, where
// the lamp's own state follows it.
const QString kIndicatorTip = u"数据采集通讯状态指示"_s;

// Left, top, width, height in twips, relative to the containing frame.
struct Twips {
    // Relative to the parent's top left corner, title edge included, since no layout shifts the
    // children of a frame.
    int left;
    int top;
    int width;
    int height;
};

// Position and size are converted separately. The scale is 15 twips a pixel: the 855 twips of a
// list field become the 57 pixels FitListField works with.
QRect ToPixels(const Twips& t) {
    return {TwipsToPixels(t.left), TwipsToPixels(t.top), TwipsToPixels(t.width),
            TwipsToPixels(t.height)};
}

// Whether a label paints the window's grey behind its text or lets what lies beneath show through.
enum class Fill { Opaque, Transparent };

// Creates a caption at a fixed place. The object name matters beyond debugging:
// nameFieldsForScreenReaders finds the labels by it.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const Twips& at,
                  Fill fill = Fill::Opaque) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(ToPixels(at));
    // QLabel centres its text vertically by default; the design's heights are larger than one
    // line, so the text would sit too low.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(fill == Fill::Opaque);
    return label;
}

// Changes the text colour alone; working on a copy of the label's palette keeps its other colours.
void MakeRed(QLabel* label) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kRed);
    label->setPalette(pal);
}

// Callers pass the horizontal alignment only; vertical centring is added here, because
// setAlignment replaces both at once.
QLineEdit* MakeTextBox(QWidget* parent, const QString& name, const QString& text, const Twips& at,
                       Qt::Alignment alignment = Qt::AlignLeft) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(ToPixels(at));
    box->setAlignment(alignment | Qt::AlignVCenter);
    return box;
}

// The box type is a parameter so that the caller gets the concrete type back: txtState needs
// ReceivedBox for its explanation, txtCommand is content with a ByteBox. A type used here must
// derive from QPlainTextEdit and take its parent in the constructor.
template <typename Box = ByteBox>
Box* MakeByteBox(QWidget* parent, const QString& name, const Twips& at) {
    auto* box = new Box(parent);
    box->setObjectName(name);
    box->setGeometry(ToPixels(at));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks between bytes where there is a space, and inside a run too long for a line, which
    // would otherwise run out of a box that has no scroll bar.
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab would otherwise type a tab character into the box and stop the tab order there.
    box->setTabChangesFocus(true);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text,
                        const Twips& at) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(ToPixels(at));
    button->setAutoDefault(false);
    return button;
}

// Creates an editable list whose field starts with a text but no selected entry. The order of the
// steps matters: model, line edit, entries, cleared selection, text, and the fitting last.
QComboBox* MakeCombo(QWidget* parent, const QString& name, const QStringList& entries,
                     const QString& text, const Twips& at, QStandardItemModel* model = nullptr) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // Must come before the entries are added, because addItems writes into whichever model is set.
    // setModel does not take ownership, so the model is made a child of the list to be deleted
    // with it.
    if (model) {
        model->setParent(combo);
        combo->setModel(model);
    }
    // Creates the line edit; before this lineEdit() is null and the disconnects below would have
    // nothing to work on.
    combo->setEditable(true);
    // A typed text stays in the field and is not added to the entries.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Only picking an entry may select one. QComboBox itself selects the entry whose text
    // equals the typed text when Return is pressed or the field loses the focus, and raises
    // activated as if it had been picked; its field is cut off from both.
    combo->setCompleter(nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    // Adding entries to an empty list makes Qt select the first one, which the next line undoes.
    combo->addItems(entries);
    combo->setCurrentIndex(-1); // designed with no entry selected, only the text
    // After the selection is cleared, not before: clearing it empties the field as well.
    combo->setEditText(text);
    combo->lineEdit()->setCursorPosition(0); // a text wider than the field shows its start
    combo->setGeometry(ToPixels(at));
    // Comes last because it hooks the line edit and the model found at this moment and measures
    // the entries already there. A model set later would not widen the drop-down.
    FitListField(combo);
    return combo;
}

// One image of the status indicator. It shows by being in front of its siblings, so the lamps must
// share a parent and a place.
QLabel* MakeLamp(QWidget* parent, const QString& name, StatusLamp lamp, const QString& state,
                 const Twips& at) {
    auto* image = new QLabel(parent);
    image->setObjectName(name);
    image->setPixmap(QPixmap::fromImage(StatusLampImage(lamp)));
    // Stretches the image to the label, whose size differs by lamp: 225 twips make 15 pixels, 240
    // make 16.
    image->setScaledContents(true);
    // Filled with the picture box's own grey, the image in front hides the ones behind it, so
    // bringing one forward repaints that image alone rather than the box and all three.
    image->setAutoFillBackground(true);
    image->setGeometry(ToPixels(at));
    image->setToolTip(kIndicatorTip);
    // A picture has no text to read out, so the state is put into words, as in "数据采集通讯状态指示：已连接".
    image->setAccessibleName(kIndicatorTip + u"："_s + state);
    return image;
}

// A frame drawn as an etched rectangle on the window's background with its caption set into
// the top edge. (Fusion's group box lays a darker tint over its inside, so the frames would
// not share the window's colour.)
class Frame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // Draws the whole frame itself and does not call QGroupBox. The grey inside comes from the
    // automatic background fill that MakeFrame turns on.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics fm = fontMetrics();
        // Half the caption's height, so that the top edge runs through the middle of the caption.
        const int top = fm.height() / 2;
        // drawRect covers one pixel more than the rectangle's width and height, and the white copy
        // lies one further on. In a frame 100 pixels wide the grey outline covers columns 0 to 98
        // and the white one 1 to 99, the last column.
        const QRect box = rect().adjusted(0, top, -2, -2);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawRect(box);
        // Drawn second, so white wins where the two outlines cross; the offset pair gives the
        // etched look.
        p.setPen(Qt::white);
        p.drawRect(box.translated(1, 1));
        const QString caption = title();
        if (caption.isEmpty())
            return;
        // Starts 8 pixels in and leaves 2 pixels on each side of the centred text. Filling it
        // first cuts the gap in the top edge; the text has to follow the fill.
        const QRect captionRect(8, 0, fm.horizontalAdvance(caption) + 4, fm.height());
        p.fillRect(captionRect, palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(captionRect, Qt::AlignCenter, caption);
    }
};

// The frame is the parent of the controls placed in it, so their coordinates count from its top
// left corner.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption,
                     const Twips& at) {
    auto* frame = new Frame(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(ToPixels(at));
    frame->setAutoFillBackground(true);
    return frame;
}

// Every colour the window shows, so that no desktop theme shows through: black texts on the
// designed grey, white text boxes with black text, light buttons with black captions.
QPalette DesignPalette() {
    // Qt derives the remaining roles from the two colours passed to the constructor. It picks
    // black text on white fields because this background is light; a dark one would turn both
    // around.
    const QColor background(0xE0, 0xE0, 0xE0);
    const QColor buttonFace(0xF0, 0xF0, 0xF0);
    QPalette pal(buttonFace, background); // black texts, white text boxes
    // Selected text and the focus frame.
    pal.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
    // Set without a colour group, so a selection keeps its colours when the window is inactive.
    pal.setColor(QPalette::HighlightedText, Qt::white);
    return pal;
}

// Takes the first of the listed families that is installed. With none of them the given font keeps
// its family, and only the size changes.
QFont DesignFont(QFont font) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {u"Microsoft YaHei"_s, u"WenQuanYi Micro Hei"_s,
                                  u"Noto Sans CJK SC"_s, u"SimSun"_s}) {
        if (installed.contains(family)) {
            font.setFamilies({family});
            break;
        }
    }
    font.setPointSizeF(9);
    return font;
}

// The name a field's caption gives it: its own accessible name, else its buddy label's text.
QString SpokenCaptionOf(const QWidget* field) {
    // Call it after the buddies are set. Only labels below the field's own parent are searched, so
    // caption and field must share a frame; without a match the result is empty.
    if (!field->accessibleName().isEmpty())
        return field->accessibleName();
    for (const QLabel* label : field->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == field)
            return label->text();
    }
    return {};
}

// Gives names such as "Label5(2)". The caption table in nameFieldsForScreenReaders spells them out
// in the same form, so a change here has to be made there too.
QString Indexed(const QString& name, int index) {
    return name + u'(' + QString::number(index) + u')';
}

} // namespace

// The end points are in the parent's coordinates and may come in either order: the geometry is
// sorted from them. The slash between the counters runs from (80, 336) to (72, 352), which gives a
// widget of 9 by 17 pixels at (72, 336).
DesignLine::DesignLine(QPoint from, QPoint to, QWidget* parent)
    : QWidget(parent), m_from(from), m_to(to) {
    // Both end points lie inside, so a horizontal line is one pixel high.
    setGeometry(QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                      QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y()))));
    // A line's rectangle can cover more than the line itself; clicks in it go to whatever lies
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void DesignLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0));
    // Maps the end points into the widget's own coordinates: for the slash, (80, 336) becomes (8,
    // 0) and (72, 352) becomes (0, 16). This holds while the widget stays where the constructor
    // put it; once moved, it would draw outside itself.
    p.drawLine(m_from - pos(), m_to - pos());
}

// The port is borrowed, not owned: the form keeps its address, so it must live as long as handlers
// can run. Font and palette are set on the window and reach the controls by inheritance.
MainWindow::MainWindow(CommControl& port, QWidget* parent) : QWidget(parent) {
    setObjectName(u"frmMain"_s);
    // CustomizeWindowHint drops the default title bar buttons, so just the ones listed here
    // appear; there is no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(ToolIcon());
    // The design was laid out for a 9 point Chinese UI font; the desktop's default (often a
    // wide Latin face at 10 points or more) would clip the texts of the narrow controls.
    setFont(DesignFont(font()));
    setPalette(DesignPalette());
    setAutoFillBackground(true);
    // 607 by 454 pixels. The controls have fixed places and no layout, so another window size
    // would not move them.
    resize(TwipsToPixels(9105), TwipsToPixels(6810));

    m_form.frmMain = this;
    m_form.MSComm1 = &port;
    // ShowMessage calls this function without checking it, and an empty std::function throws, so
    // it has to be set before a handler can run.
    m_form.MsgBox = [this](const QString& text, MessageKind kind) {
        ShowMessageBox(this, text, kind);
    };
    m_form.Timer2 = new ToolkitTimer(this);
    m_form.Timer2->setObjectName(u"Timer2"_s);
    m_form.Timer2->setInterval(0);
    m_form.Timer2->setEnabled(true);

    // The four build methods fill m_form; the three calls after them dereference its pointers and
    // must stay behind.
    buildSerialFrame();
    buildModbusFrame();
    buildAddressFrame();
    buildQueryFrame();
    nameFieldsForScreenReaders();
    setTabOrder();
    connectEvents();
}

// The frames, controls and timer are descendants of the window and are deleted by Qt with it; the
// port is left to its owner.
MainWindow::~MainWindow() = default;

void MainWindow::buildSerialFrame() {
    FrmMain& f = m_form;
    QGroupBox* frame = MakeFrame(this, u"Frame5"_s, u"串口设置"_s, {120, 120, 2415, 6615});

    MakeLabel(frame, u"Label3"_s, u"串口号"_s, {360, 240, 1092, 252});
    QStringList ports;
    for (int n = 1; n <= 25; ++n)
        ports << u"COM"_s + QString::number(n);
    // Shows "COM4" as plain text: no entry counts as selected until one is picked or set by code.
    // The list takes over the model created here.
    f.Combo1 = MakeCombo(frame, u"Combo1"_s, ports, u"COM4"_s, {1080, 240, 855, 300},
                         new PortListModel);
    MakeLabel(frame, Indexed(u"Label5"_s, 2), u"波特率"_s, {360, 600, 612, 252});
    f.Combo2 = MakeCombo(frame, u"Combo2"_s, {u"9600"_s, u"19200"_s}, u"9600"_s,
                         {1080, 600, 855, 300});
    // The Label5 indices do not follow the rows from top to bottom (2, 0, 1, 3). The caption table
    // for screen readers relies on these pairings.
    MakeLabel(frame, Indexed(u"Label5"_s, 0), u"校验位"_s, {360, 960, 612, 252});
    f.Combo3 = MakeCombo(frame, u"Combo3"_s, {u"无校验"_s}, u"无校验"_s, {1080, 960, 855, 300});
    MakeLabel(frame, Indexed(u"Label5"_s, 1), u"数据位"_s, {360, 1320, 612, 252});
    f.Combo4 = MakeCombo(frame, u"Combo4"_s, {u"8"_s}, u"8"_s, {1080, 1320, 855, 300});
    MakeLabel(frame, Indexed(u"Label5"_s, 3), u"停止位"_s, {360, 1680, 612, 252});
    f.Combo5 = MakeCombo(frame, u"Combo5"_s, {u"1"_s}, u"1"_s, {1080, 1680, 855, 300});

    // Holds the three lamps at the same offset; their coordinates count from this box, not from
    // the frame.
    f.Picture2 = new QWidget(frame);
    f.Picture2->setObjectName(u"Picture2"_s);
    f.Picture2->setGeometry(ToPixels({600, 2160, 900, 255}));
    f.Picture2->setAutoFillBackground(true);
    // Created back to front: the last one created lies on top.
    f.imgNotConnected = MakeLamp(f.Picture2, u"imgNotConnected"_s, StatusLamp::NotConnected,
                                 u"未连接"_s, {360, 0, 225, 240});
    f.ImgYellow = MakeLamp(f.Picture2, u"ImgYellow"_s, StatusLamp::Busy, u"通讯中"_s,
                           {360, 0, 240, 240});
    f.imgConnected = MakeLamp(f.Picture2, u"imgConnected"_s, StatusLamp::Connected, u"已连接"_s,
                              {360, 0, 240, 240});

    f.cmdCom = MakeButton(frame, u"cmdCom"_s, u"打开串口"_s, {120, 2520, 975, 375});
    f.Command1 = MakeButton(frame, u"Command1"_s, u"关闭串口"_s, {1320, 2520, 975, 375});
    MakeLabel(frame, u"Label7"_s, u"串口发送数据"_s, {120, 3000, 1335, 255});
    f.txtCommand = MakeByteBox(frame, u"txtCommand"_s, {120, 3360, 2175, 435});
    MakeLabel(frame, Indexed(u"Label1"_s, 0), u"串口接收数据"_s, {120, 3840, 1335, 255});
    auto* received = MakeByteBox<ReceivedBox>(frame, u"txtState"_s, {120, 4080, 2175, 495});
    // Hands over a function rather than a text, so the diagnosis is worked out from the state of
    // m_form at the time it is called.
    received->setExplanation([this] { return ReplyDiagnosis(m_form); });
    f.txtState = received;
    MakeLabel(frame, Indexed(u"Label1"_s, 1), u"成功接收/循环 计数"_s, {120, 4680, 1935, 255});
    f.lblErrCounter = MakeLabel(frame, u"lblErrCounter"_s, u"0"_s, {120, 5040, 975, 255});
    // Replaces the left alignment from MakeLabel, so that each counter stays centred on its side
    // of the slash as its digits grow.
    f.lblErrCounter->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* slash = new DesignLine({TwipsToPixels(1200), TwipsToPixels(5040)},
                                 {TwipsToPixels(1080), TwipsToPixels(5280)}, frame);
    slash->setObjectName(Indexed(u"Line1"_s, 0));
    f.lblCounter = MakeLabel(frame, u"lblCounter"_s, u"0"_s, {1320, 5040, 975, 255});
    f.lblCounter->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    MakeRed(MakeLabel(frame, Indexed(u"Label1"_s, 2), u"适用产品型号"_s, {120, 5400, 1935, 255}));
    MakeLabel(frame, Indexed(u"Label1"_s, 3), u"KV4627R KV4627S"_s, {120, 5640, 2055, 255});
    MakeLabel(frame, Indexed(u"Label1"_s, 4), u"KV7427R KV7427S"_s, {120, 5880, 1575, 255});
    MakeLabel(frame, Indexed(u"Label1"_s, 5), u"KV5827R KV5827S"_s, {120, 6120, 1815, 255});
}

void MainWindow::buildModbusFrame() {
    FrmMain& f = m_form;
    QGroupBox* frame = MakeFrame(this, u"Frame10"_s, u"MODBUS设置"_s, {2640, 120, 6375, 735});
    // The label reaches under its field: it ends at 120 + 855 = 975, the field starts at 840. A
    // sibling created later lies on top, so an opaque caption must be created before its field or
    // it would cover the field's left part.
    MakeLabel(frame, Indexed(u"Label8"_s, 0), u"设备地址"_s, {120, 360, 855, 255});
    f.txtStationID = MakeTextBox(frame, u"txtStationID"_s, u"2"_s, {840, 360, 495, 270},
                                 Qt::AlignHCenter);
    MakeLabel(frame, Indexed(u"Label8"_s, 3), u"功 能 码"_s, {1560, 360, 855, 255});
    f.txtFunID = MakeTextBox(frame, u"txtFunID"_s, u"3"_s, {2280, 360, 495, 270},
                             Qt::AlignHCenter);
    MakeLabel(frame, Indexed(u"Label8"_s, 1), u"超始地址"_s, {2880, 360, 855, 255});
    f.txtStartID = MakeTextBox(frame, u"txtStartID"_s, u"0"_s, {3600, 360, 495, 270},
                               Qt::AlignHCenter);
    MakeLabel(frame, Indexed(u"Label8"_s, 2), u"数据长度"_s, {4320, 360, 735, 255});
    f.txtDataLength = MakeTextBox(frame, u"txtDataLength"_s, u"8"_s, {5040, 360, 495, 270},
                                  Qt::AlignHCenter);
}

void MainWindow::buildAddressFrame() {
    FrmMain& f = m_form;
    QGroupBox* frame =
        MakeFrame(this, u"Frame12"_s, u"设备地址修改操作"_s, {2640, 960, 6375, 1215});
    MakeLabel(frame, Indexed(u"Label2"_s, 7), u"地址       "_s, {240, 390, 1815, 255});
    f.txtSetID[0] = MakeTextBox(frame, Indexed(u"txtSetID"_s, 0), u"1"_s, {1080, 360, 435, 270});
    f.txtSetID[1] = MakeTextBox(frame, Indexed(u"txtSetID"_s, 1), u"1"_s, {1920, 360, 555, 270});
    // An explicit hide outlasts the showing of the window, which would otherwise show this child
    // too. The field still has to exist, since cmdChangeID_Click reads its text.
    f.txtSetID[1]->hide();
    f.cmdChangeID = MakeButton(frame, u"cmdChangeID"_s, u"执行"_s, {2760, 240, 1215, 375});
    f.cmdChangeID->hide();
    f.cmdReadAdd = MakeButton(frame, u"cmdReadAdd"_s, u"读地址"_s, {4560, 240, 1215, 375});
    MakeLabel(frame, Indexed(u"Label2"_s, 13), u"KV46及KV74系列通过产品内部拔码开关修改地址"_s,
              {240, 840, 5895, 255});
}

void MainWindow::buildQueryFrame() {
    FrmMain& f = m_form;
    QGroupBox* frame =
        MakeFrame(this, u"Frame3"_s, u"数据及参数查询"_s, {2640, 2280, 6375, 4455});

    // One line of the table describes one row. The caption number is the index in the label's
    // lblDanWei name.
    struct Row {
        int caption;
        const char16_t* text;
        int hint; // Label2 index, -1 for the rows with a unit instead
        int hintWidth;
        const char16_t* hintText;
    };
    // Rows with a unit have to stay first: the code below takes row 0 for the temperature and
    // derives the button index from the row number. Caption numbers 0 and 3 are absent because the
    // two unit labels use them.
    static constexpr Row kRows[8] = {
        {2, u"温度值", -1, 0, u""},
        {1, u"湿度值", -1, 0, u""},
        {6, u"温度误差校准", 4, 2175, u"值范围为：-10.00到10.00"},
        {5, u"湿度误差校准", 1, 2175, u"值范围为：-10.00到10.00"},
        {7, u"波特率", 3, 2175, u"值:2400,4800,9600,19200"},
        {12, u"温度误差校准", 2, 2055, u"值范围为：1，2，4，8"},
        {9, u"湿度误差校准", 6, 2175, u"值范围为：4000-4095"},
        {11, u"DA输出最小值", 0, 2055, u"值范围为：750-9000"},
    };
    // Rows 0 to 4 show; rows 5 to 7 are created in full and then hidden, so their pointers in
    // m_form are valid.
    constexpr int kFirstHiddenRow = 5;

    // Arial has no "℃". Where fontconfig falls back for it to the Chinese UI font (any
    // Chinese desktop), that font's glyph draws nothing, so name a face that has it.
    QFont unitFont;
    unitFont.setFamilies({u"Arial"_s, u"DejaVu Sans"_s});
    unitFont.setPointSizeF(10.5);
    unitFont.setWeight(QFont::Normal);
    unitFont.setItalic(false);

    for (int i = 0; i < 8; ++i) {
        const Row& row = kRows[i];
        // Rows lie 360 twips apart: row 4 starts at 1800, and row 7 at 2880, still above the rule
        // at 3480.
        const int top = 360 + 360 * i;
        const bool shown = i < kFirstHiddenRow;
        // Collects what belongs to the row, so that hiding it at the end of the pass cannot miss
        // the unit, the button or the hint.
        QList<QWidget*> rowControls;
        rowControls << MakeLabel(frame, Indexed(u"lblDanWei"_s, row.caption),
                                 QString::fromUtf16(row.text), {240, top, 1395, 300},
                                 Fill::Transparent);
        f.txtValue[i] = MakeTextBox(frame, Indexed(u"txtValue"_s, i), u"0"_s,
                                    {1680, top, 1000, 270}, Qt::AlignHCenter);
        rowControls << f.txtValue[i];
        if (row.hint < 0) {
            const bool temperature = i == 0;
            QLabel* unit = MakeLabel(frame, Indexed(u"lblDanWei"_s, temperature ? 0 : 3),
                                     temperature ? u"℃"_s : u"%Rh"_s,
                                     {2760, top, temperature ? 855 : 615, 255},
                                     Fill::Transparent);
            unit->setFont(unitFont);
            MakeRed(unit);
            rowControls << unit;
        } else {
            // Rows 2 to 7 map to buttons 0 to 5. The naming of the set buttons uses the same
            // offset in the other direction, k + 2.
            const int k = i - 2;
            f.cmdSet[k] = MakeButton(frame, Indexed(u"cmdSet"_s, k), u"设置"_s,
                                     {3120, top, 855, 275});
            rowControls << f.cmdSet[k];
            QLabel* hint = MakeLabel(frame, Indexed(u"Label2"_s, row.hint),
                                     QString::fromUtf16(row.hintText),
                                     {4080, top, row.hintWidth, 255});
            MakeRed(hint);
            rowControls << hint;
        }
        if (!shown) {
            for (QWidget* w : std::as_const(rowControls))
                w->hide();
        }
    }

    auto* rule = new DesignLine({TwipsToPixels(120), TwipsToPixels(3480)},
                                {TwipsToPixels(6120), TwipsToPixels(3480)}, frame);
    rule->setObjectName(u"Line2"_s);
    MakeLabel(frame, Indexed(u"Label8"_s, 4), u"定时时长(ms)"_s, {240, 3840, 1215, 255});
    f.txtTimerSet =
        MakeTextBox(frame, u"txtTimerSet"_s, u"1000"_s, {1560, 3840, 615, 270});
    f.comDoOnce = MakeButton(frame, u"comDoOnce"_s, u"单次"_s, {2880, 3720, 975, 375});
    f.cmdOneM = MakeButton(frame, u"cmdOneM"_s, u"循环"_s, {4020, 3720, 975, 375});
    f.cmdStopOnce = MakeButton(frame, u"cmdStopOnce"_s, u"停止"_s, {5160, 3720, 855, 375});
}

// A screen reader announces each field by the caption a sighted operator reads beside it: the
// caption label becomes the field's buddy, which Qt reports as the field's name (for a list on
// Linux, where the name is the current entry, as the field's label). A caption that reads
// oddly aloud gets a spoken name of its own; the design names stay the objectNames.
void MainWindow::nameFieldsForScreenReaders() {
    const FrmMain& f = m_form;
    struct Caption {
        const char16_t* label;
        QWidget* field;
        const char16_t* spoken = nullptr;
    };
    // Each label text is the object name given in a build method, not the caption shown. Where no
    // spoken name is given, the label's caption serves.
    const Caption captions[] = {
        {u"Label3", f.Combo1},
        {u"Label5(2)", f.Combo2},
        {u"Label5(0)", f.Combo3},
        {u"Label5(1)", f.Combo4},
        {u"Label5(3)", f.Combo5},
        {u"Label7", f.txtCommand},
        {u"Label1(0)", f.txtState},
        {u"Label8(0)", f.txtStationID},
        {u"Label8(3)", f.txtFunID, u"功能码"},
        {u"Label8(1)", f.txtStartID},
        {u"Label8(2)", f.txtDataLength},
        {u"Label2(7)", f.txtSetID[0], u"地址"},
        {u"lblDanWei(2)", f.txtValue[0]},
        {u"lblDanWei(1)", f.txtValue[1]},
        {u"lblDanWei(6)", f.txtValue[2]},
        {u"lblDanWei(5)", f.txtValue[3]},
        {u"lblDanWei(7)", f.txtValue[4]},
        {u"lblDanWei(12)", f.txtValue[5]},
        {u"lblDanWei(9)", f.txtValue[6]},
        {u"lblDanWei(11)", f.txtValue[7]},
        {u"Label8(4)", f.txtTimerSet},
    };
    for (const Caption& c : captions) {
        // Searches the whole window, through the frames. A name that matches no label gives null,
        // which the next line would dereference, so renaming a label means changing the table as
        // well.
        auto* label = findChild<QLabel*>(QString::fromUtf16(c.label));
        label->setBuddy(c.field);
        const QString name = c.spoken ? QString::fromUtf16(c.spoken) : label->text();
        if (c.spoken)
            c.field->setAccessibleName(name);
        // An editable list's field is a text box of its own inside the list.
        if (auto* combo = qobject_cast<QComboBox*>(c.field))
            combo->lineEdit()->setAccessibleName(name);
    }
    // The set buttons all read "设置": each is named for its row.
    for (std::size_t k = 0; k < f.cmdSet.size(); ++k)
        f.cmdSet[k]->setAccessibleName(SpokenCaptionOf(f.txtValue[k + 2]) + u" 设置"_s);
}

void MainWindow::setTabOrder() {
    const FrmMain& f = m_form;
    // The hidden controls are left out: txtSetID[1], cmdChangeID, and the fields and buttons of
    // the last three value rows.
    const QList<QWidget*> order = {
        f.txtFunID,  f.txtDataLength, f.txtStartID,  f.txtStationID, f.cmdReadAdd,
        f.txtSetID[0], f.Combo5,      f.Combo4,      f.Combo3,       f.txtState,
        f.txtCommand, f.Combo2,       f.cmdCom,      f.Combo1,       f.cmdSet[2],
        f.cmdSet[1], f.cmdSet[0],     f.txtValue[4], f.txtValue[3],  f.txtValue[2],
        f.txtValue[1], f.txtValue[0], f.txtTimerSet, f.comDoOnce,    f.cmdOneM,
        f.cmdStopOnce, f.Command1,
    };
    // Each call places the second widget right after the first, so the pairs have to be linked
    // from front to back; 27 widgets take 26 calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectEvents() {
    FrmMain& f = m_form;
    // Wraps a plain handler function so that a click passes it this window's form.
    const auto onClick = [this](QPushButton* button, void (*handler)(FrmMain&)) {
        connect(button, &QPushButton::clicked, this, [this, handler] { handler(m_form); });
    };
    onClick(f.cmdCom, &cmdCom_Click);
    onClick(f.Command1, &Command1_Click);
    onClick(f.comDoOnce, &comDoOnce_Click);
    onClick(f.cmdOneM, &cmdOneM_Click);
    onClick(f.cmdStopOnce, &cmdStopOnce_Click);
    onClick(f.cmdReadAdd, &cmdReadAdd_Click);
    onClick(f.cmdChangeID, &cmdChangeID_Click);
    // The index is captured by value, so each button keeps its own. It counts buttons, not rows:
    // button 0 belongs to value row 2.
    for (int k = 0; k < static_cast<int>(f.cmdSet.size()); ++k) {
        connect(f.cmdSet[k], &QPushButton::clicked, this,
                [this, k] { cmdSet_Click(m_form, k); });
    }
    // activated: an entry picked by the operator; code that selects an entry calls the
    // handler itself.
    connect(f.Combo1, &QComboBox::activated, this, [this] { Combo1_Click(m_form); });
    connect(f.Combo2, &QComboBox::activated, this, [this] { Combo2_Click(m_form); });
    connect(f.Timer2, &ToolkitTimer::timeout, this, [this] { Timer2_Timer(m_form); });
    // The port may outlive the window. With the window as the connection's context, Qt drops the
    // connection when the window goes, and a late event cannot reach a destroyed form.
    connect(f.MSComm1, &CommControl::onComm, this, [this] { MSComm1_OnComm(m_form); });
}

// Separate from the constructor, so Form_Load finds the controls built and the signals connected.
// The creator of the window has to call it.
void MainWindow::load() {
    Form_Load(m_form);
}

void MainWindow::showEvent(QShowEvent* event) {
    // Only the first showing centres the window; when it is hidden and shown again it stays where
    // the operator left it.
    if (!m_centred) {
        m_centred = true;
        if (QScreen* s = screen()) {
            // The frame's rectangle is used because move() places the frame's corner, not that of
            // the area inside it. The available geometry leaves out panels and taskbars.
            QRect placed = frameGeometry();
            placed.moveCenter(s->availableGeometry().center());
            move(placed.topLeft());
        }
    }
    QWidget::showEvent(event);
}
