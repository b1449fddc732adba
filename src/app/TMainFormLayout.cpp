// The console's controls: every area, caption, hint, start text and input length.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "TMainForm.h"
#include "chart/TChart.h"

namespace {

// Creates a label owned by parent; the object name is set only when one is given, so unnamed
// captions keep Qt's empty object name and only the labels the form reads back (lbMs, lbLinEN,
// lbCycle and the like) can be looked up by name.
QLabel* label(const QString& text, QWidget* parent, const QString& name = QString()) {
  auto* l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// Builds a push button owned by parent with its object name and, only for a non-empty hint, a tool
// tip. With Qt::TabFocus a mouse click does not take the keyboard focus, so pressing a button
// leaves the focus in the edit being typed into.
QPushButton* pushButton(const QString& name, const QString& caption, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// A readout: centred, sunken, yellow on black.
TStaticText* readout(const QString& name, const QString& text, QWidget* parent) {
  // The fixed-pitch family keeps the digits in place as the value changes under a fixed format
  // such as " %7.3f". The yellow set here is the colour refreshIndication restores when the link
  // comes back after it greyed the readouts.
  auto* s = new TStaticText(name, text, parent);
  s->setAlignment(Qt::AlignCenter);
  s->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  s->setBackground(colors::black);
  s->setFontColor(colors::yellow);
  QFont f = s->font();
  f.setFamily(QStringLiteral("DejaVu Sans Mono"));
  f.setPointSize(12);
  f.setBold(true);
  s->setFont(f);
  s->setMinimumWidth(96);
  return s;
}

// A status caption: centred, sunken, grey lettering, its background is the lamp.
TStaticText* caption(const QString& name, const QString& text, QWidget* parent) {
  // Silver is the unlit colour: the lamp() helpers used by refreshIndication switch the background
  // between lime and silver, so a caption starts out unlit.
  auto* s = new TStaticText(name, text, parent);
  s->setAlignment(Qt::AlignCenter);
  s->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  s->setFontColor(colors::grey);
  s->setBackground(colors::silver);
  s->setMinimumHeight(22);
  return s;
}

// Pictures of our own for the emergency, pump and step buttons.
QPixmap drawPicture(const QString& kind, int size) {
  // A new QPixmap's contents are undefined, so it is filled with transparency first; an unknown
  // kind returns that blank transparent square.
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The red disc is inset by 2 px so its 2 px outline is not cut at the edge. For size 40 the disc
  // is 36 px across from (2,2), and the yellow centre is 16 px across from (12,12).
  if (kind == "em") {
    p.setPen(QPen(QColor(90, 0, 0), 2));
    p.setBrush(QColor(220, 0, 0));
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    p.setBrush(QColor(255, 220, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
  } else if (kind == "plus" || kind == "minus") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    // A bar of thickness t and length l, centred both ways. For size 20: t = 3.6, l = 14, o = 3, c
    // = 8.2, so the bar spans x 3…17 and y 8.2…11.8. For "plus" the same bar is drawn again
    // upright, with the two offsets swapped.
    const double t = size * 0.18, l = size * 0.7, o = (size - l) / 2, c = (size - t) / 2;
    p.drawRect(QRectF(o, c, l, t));
    if (kind == "plus") p.drawRect(QRectF(c, o, t, l));
  } else if (kind == "pump-on" || kind == "pump-off") {
    // A lamp with the pump's arrow: lit green while the pump runs, dark grey while it is off.
    const bool on = kind == "pump-on";
    // Only the lit picture gets a halo. Inside 60 % of the radius the gradient keeps its first
    // stop, a half-transparent green. Beyond that it fades to fully transparent at the rim, and
    // the lamp body drawn next covers the inner part.
    if (on) {
      QRadialGradient glow(QPointF(size / 2.0, size / 2.0), size / 2.0);
      glow.setColorAt(0.6, QColor(0, 255, 0, 150));
      glow.setColorAt(1.0, QColor(0, 255, 0, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(QRectF(0, 0, size, size));
    }
    p.setPen(QPen(on ? QColor(0, 110, 0) : QColor(60, 60, 60), 1.5));
    p.setBrush(on ? colors::lime : QColor(110, 110, 110));
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(255, 255, 255) : QColor(180, 180, 180));
    // A right-pointing triangle on the lamp. For size 26 its corners are (9.88, 7.8), (18.72, 13)
    // and (9.88, 18.2).
    p.drawPolygon(QPolygonF(
        {QPointF(size * 0.38, size * 0.3), QPointF(size * 0.72, size * 0.5), QPointF(size * 0.38, size * 0.7)}));
  }
  return pm;
}

// The pump button's picture: its lamp lit while the button is down.
QIcon pumpIcon(int size) {
  // Two pixmaps are given for the Normal mode, one for the Off state and one for the On state. Qt
  // derives the disabled look from these.
  QIcon icon;
  icon.addPixmap(drawPicture(QStringLiteral("pump-off"), size), QIcon::Normal, QIcon::Off);
  icon.addPixmap(drawPicture(QStringLiteral("pump-on"), size), QIcon::Normal, QIcon::On);
  return icon;
}

void fixedWidth(QWidget* w, int width) { w->setFixedWidth(width); }

}  // namespace

// Creates every control and stores it in the form's members. onMeasured, controlTick and
// refreshIndication dereference those members without checks, so this must run before the first of
// them. The status panels and dialogs come last, and buildMenus is called at the very end.
void TMainForm::buildUi() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("GroupBox3"));
  setCentralWidget(central);
  auto* top = new QHBoxLayout(central);
  top->setContentsMargins(6, 6, 6, 6);
  top->setSpacing(6);

  // ---------------------------------------------------------------- results area
  PanelFreeResult = new QFrame(central);
  PanelFreeResult->setObjectName(QStringLiteral("PanelFreeResult"));
  static_cast<QFrame*>(PanelFreeResult)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* res = new QVBoxLayout(PanelFreeResult);
  res->setContentsMargins(6, 6, 6, 6);
  res->setSpacing(4);

  auto* viewRow = new QHBoxLayout;
  // The three view buttons share groupView_. Each one is named for the series it selects: force
  // over time, deformation over time, and force over deformation.
  btFT = new TSpeedButton(QStringLiteral("btFT"), PanelFreeResult, &groupView_);
  btFT->setText(QStringLiteral("F( t )"));
  btET = new TSpeedButton(QStringLiteral("btET"), PanelFreeResult, &groupView_);
  btET->setText(QStringLiteral("L( t )"));
  btFE = new TSpeedButton(QStringLiteral("btFE"), PanelFreeResult, &groupView_);
  btFE->setText(QStringLiteral("F( L )"));
  for (TSpeedButton* b : {btFT, btET, btFE}) {
    b->setFixedSize(64, 26);
    viewRow->addWidget(b);
  }
  // F(t) is pressed at start only. Every later resetPlotViews, called on plot reset and at
  // recording start, presses btFE instead.
  btFT->setDownState(true);
  viewRow->addSpacing(24);
  viewRow->addWidget(label(QStringLiteral("Fmax="), PanelFreeResult));
  // "000" is only a start text; sampleCommitted overwrites these with the record's maximum force
  // ("%7.3f") and the deformation at that maximum ("%6.2f").
  stFMAX = new TStaticText(QStringLiteral("stFMAX"), QStringLiteral("000"), PanelFreeResult);
  stDMAX = new TStaticText(QStringLiteral("stDMAX"), QStringLiteral("000"), PanelFreeResult);
  for (TStaticText* s : {stFMAX, stDMAX}) {
    s->setAlignment(Qt::AlignCenter);
    s->setFrameStyle(QFrame::Box | QFrame::Plain);
    s->setMinimumWidth(86);
  }
  viewRow->addWidget(stFMAX);
  viewRow->addSpacing(12);
  viewRow->addWidget(label(QStringLiteral("Dmax="), PanelFreeResult));
  viewRow->addWidget(stDMAX);
  viewRow->addStretch(1);
  res->addLayout(viewRow);

  // The fixed size keeps the layout steady while refreshIndication changes the Left and Bottom
  // axis maximum and increment during recording.
  chrtSignTraces = new TChart(PanelFreeResult);
  chrtSignTraces->setObjectName(QStringLiteral("chrtSignTraces"));
  chrtSignTraces->setFixedSize(560, 460);
  res->addWidget(chrtSignTraces);

  Panel5 = new QWidget(PanelFreeResult);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  auto* p5 = new QHBoxLayout(Panel5);
  p5->setContentsMargins(0, 0, 0, 0);
  // Placeholder texts only; nothing in this code writes these two fields.
  stX = new TStaticText(QStringLiteral("stX"), QStringLiteral("X=999"), Panel5);
  stY = new TStaticText(QStringLiteral("stY"), QStringLiteral("Y=2000"), Panel5);
  for (TStaticText* s : {stX, stY}) {
    s->setMinimumWidth(96);
    p5->addWidget(s);
  }
  Button2 = pushButton(QStringLiteral("Button2"), QStringLiteral("X+"), QStringLiteral("Растянуть по Х"), Panel5);
  Button3 = pushButton(QStringLiteral("Button3"), QStringLiteral("Auto XY"), QStringLiteral("АвтоМасштаб"), Panel5);
  Button5 = pushButton(QStringLiteral("Button5"), QStringLiteral("<"), QString(), Panel5);
  Button1 = pushButton(QStringLiteral("Button1"), QStringLiteral(">"), QString(), Panel5);
  // The step buttons start disabled; no code here enables them.
  Button5->setEnabled(false);
  Button1->setEnabled(false);
  p5->addStretch(1);
  for (QPushButton* b : {Button2, Button3, Button5, Button1}) p5->addWidget(b);
  fixedWidth(Button5, 30);
  fixedWidth(Button1, 30);
  res->addWidget(Panel5);

  auto* fileRow = new QHBoxLayout;
  btLoadFromFile = pushButton(QStringLiteral("btLoadFromFile"), QStringLiteral("Открыть"),
                              QStringLiteral("Открыть файл с результатами"), PanelFreeResult);
  btSaveToFile = pushButton(QStringLiteral("btSaveToFile"), QStringLiteral("Сохранить"),
                            QStringLiteral("Записать результаты в файл"), PanelFreeResult);
  btPrintFile = pushButton(QStringLiteral("btPrintFile"), QStringLiteral("Печать"),
                           QStringLiteral("Распечатать результаты"), PanelFreeResult);
  btClear = pushButton(QStringLiteral("btClear"), QStringLiteral("очистить"), QString(), PanelFreeResult);
  btToExel = pushButton(QStringLiteral("btToExel"), QStringLiteral("формат  CSV"),
                        QStringLiteral("сохранить в формате CSV"), PanelFreeResult);
  // Saving and printing start disabled, while opening, clearing and CSV export are available from
  // the start.
  btSaveToFile->setEnabled(false);
  btPrintFile->setEnabled(false);
  for (QPushButton* b : {btLoadFromFile, btSaveToFile, btPrintFile, btClear, btToExel}) fileRow->addWidget(b);
  res->addLayout(fileRow);
  top->addWidget(PanelFreeResult, 0, Qt::AlignTop);

  // ---------------------------------------------------------------- control and indication
  auto* middle = new QVBoxLayout;
  middle->setSpacing(6);
  GroupBox1 = new QGroupBox(QStringLiteral(" Управление "), central);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* g1 = new QVBoxLayout(GroupBox1);
  g1->setSpacing(6);

  auto* emRow = new QHBoxLayout;
  // The emergency button is in no group. Its 40 px picture sits in a 50 px square, leaving a 5 px
  // border each side.
  btEM = new TSpeedButton(QStringLiteral("btEM"), GroupBox1);
  btEM->setIcon(drawPicture("em", 40));
  btEM->setIconSize(QSize(40, 40));
  btEM->setFixedSize(50, 50);
  emRow->addWidget(btEM);
  auto* emLabel = label(QStringLiteral("АВАРИЯ"), GroupBox1);
  QFont bold = emLabel->font();
  bold.setBold(true);
  emLabel->setFont(bold);
  emLabel->setStyleSheet(QStringLiteral("color: rgb(200,0,0);"));
  emRow->addWidget(emLabel);
  emRow->addStretch(1);
  // The pump button is in groupPump_; its icon switches between the dark and lit pictures with its
  // On/Off state.
  btPUMP = new TSpeedButton(QStringLiteral("btPUMP"), GroupBox1, &groupPump_);
  btPUMP->setText(QStringLiteral("Насос"));
  btPUMP->setIcon(pumpIcon(26));
  btPUMP->setIconSize(QSize(26, 26));
  btPUMP->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btPUMP->setFixedHeight(34);
  btPUMP->setMinimumWidth(90);
  emRow->addWidget(btPUMP);
  g1->addLayout(emRow);

  auto* asRow = new QGridLayout;
  asRow->addWidget(label(QStringLiteral("АвтоСтоп"), GroupBox1), 0, 0);
  // The third argument is the input length: the force autostop takes up to 4 characters and starts
  // empty, while the deformation autostop takes 3 and starts at "50".
  edAUTOSTOP = new TEdit(QStringLiteral("edAUTOSTOP"), QString(), 4, GroupBox1);
  edAUTOSTOP->setToolTip(QStringLiteral("значение авто-стоп по нагрузке"));
  edAUTOSTOPLen = new TEdit(QStringLiteral("edAUTOSTOPLen"), QStringLiteral("50"), 3, GroupBox1);
  edAUTOSTOPLen->setToolTip(QStringLiteral("значение авто-стоп по деформации"));
  fixedWidth(edAUTOSTOP, 52);
  fixedWidth(edAUTOSTOPLen, 52);
  // Both autostop edits share the same key filter. The lambda captures this, and the edits are
  // children of the form, so they never outlive it.
  for (TEdit* e : {edAUTOSTOP, edAUTOSTOPLen}) e->onKeyPress = [this](TEdit* s, QChar& k) { edAUTOSTOPKeyPress(s, k); };
  asRow->addWidget(edAUTOSTOP, 0, 1);
  asRow->addWidget(label(QStringLiteral("кН"), GroupBox1), 0, 2);
  asRow->addWidget(edAUTOSTOPLen, 0, 3);
  asRow->addWidget(label(QStringLiteral("мм"), GroupBox1), 0, 4);
  cbAutoStopLenEn = new QCheckBox(GroupBox1);
  cbAutoStopLenEn->setObjectName(QStringLiteral("cbAutoStopLenEn"));
  cbAutoStopLenEn->setToolTip(QStringLiteral("разрешить авто-стоп по деформации"));
  asRow->addWidget(cbAutoStopLenEn, 0, 5);
  // The stretch in the empty column 6 keeps the autostop row packed to the left.
  asRow->setColumnStretch(6, 1);
  g1->addLayout(asRow);

  Panel1 = new QFrame(GroupBox1);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  static_cast<QFrame*>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* p1 = new QGridLayout(Panel1);
  p1->setContentsMargins(6, 6, 6, 6);
  // No icon is set for the run buttons here. controlTick sets pictures[2*i] or pictures[2*i+1] for
  // btPlay, btStop and btBack (i = 0, 1, 2) whenever a button's pressed state differs from
  // pictureDown_.
  btPlay = new TSpeedButton(QStringLiteral("btPlay"), Panel1, &groupRun_);
  btPlay->setToolTip(QStringLiteral("Старт"));
  btStop = new TSpeedButton(QStringLiteral("btStop"), Panel1, &groupRun_);
  btStop->setToolTip(QStringLiteral("Стоп"));
  btBack = new TSpeedButton(QStringLiteral("btBack"), Panel1, &groupRun_);
  btBack->setToolTip(QStringLiteral("в Исходное"));
  ledRun = new TShape(QStringLiteral("ledRun"), Panel1, TShape::Circle);
  ledStop = new TShape(QStringLiteral("ledStop"), Panel1, TShape::Circle);
  ledBack = new TShape(QStringLiteral("ledBack"), Panel1, TShape::Circle);
  // The same column counter is reused so that each lamp sits under its button: ledRun under
  // btPlay, ledStop under btStop, ledBack under btBack.
  int col = 0;
  for (TSpeedButton* b : {btPlay, btStop, btBack}) {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(58, 46);
    p1->addWidget(b, 0, col++, Qt::AlignCenter);
  }
  col = 0;
  for (TShape* l : {ledRun, ledStop, ledBack}) {
    l->setFixedSize(16, 16);
    p1->addWidget(l, 1, col++, Qt::AlignCenter);
  }
  // The return button starts pressed, matching a machine that begins in its initial position.
  btBack->setDownState(true);
  g1->addWidget(Panel1);

  panelHandControl = new QFrame(GroupBox1);
  panelHandControl->setObjectName(QStringLiteral("panelHandControl"));
  static_cast<QFrame*>(panelHandControl)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* hc = new QGridLayout(panelHandControl);
  hc->setContentsMargins(6, 4, 6, 6);
  hc->setVerticalSpacing(4);
  hc->addWidget(label(QStringLiteral("Ручное управление вектором скорости"), panelHandControl), 0, 0, 1, 4);
  btUp = new TSpeedButton(QStringLiteral("btUp"), panelHandControl, &groupDir_);
  btDown = new TSpeedButton(QStringLiteral("btDown"), panelHandControl, &groupDir_);
  btPLUS = new TSpeedButton(QStringLiteral("btPLUS"), panelHandControl);
  btMINUS = new TSpeedButton(QStringLiteral("btMINUS"), panelHandControl);
  // Only the icon size is set for Up and Down. Their pictures come from controlTick as entries 6–9
  // of pictures, chosen by the controller's direction.
  for (TSpeedButton* b : {btUp, btDown}) {
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(46, 42);
  }
  btPLUS->setIcon(drawPicture("plus", 20));
  btMINUS->setIcon(drawPicture("minus", 20));
  for (TSpeedButton* b : {btPLUS, btMINUS}) b->setFixedSize(46, 42);
  hc->addWidget(btUp, 1, 0);
  hc->addWidget(btDown, 2, 0);
  hc->addWidget(btPLUS, 1, 1);
  hc->addWidget(btMINUS, 2, 1);
  // The speed multiplier buttons share groupMult_, and 1x is pressed at start.
  bt10X = new TSpeedButton(QStringLiteral("bt10X"), panelHandControl, &groupMult_);
  bt10X->setText(QStringLiteral("10x"));
  bt1X = new TSpeedButton(QStringLiteral("bt1X"), panelHandControl, &groupMult_);
  bt1X->setText(QStringLiteral("1x"));
  bt01X = new TSpeedButton(QStringLiteral("bt01X"), panelHandControl, &groupMult_);
  bt01X->setText(QStringLiteral("0,1x"));
  auto* multRow = new QHBoxLayout;
  multRow->setSpacing(2);
  for (TSpeedButton* b : {bt10X, bt1X, bt01X}) {
    b->setFixedSize(40, 26);
    multRow->addWidget(b);
  }
  bt1X->setDownState(true);
  hc->addLayout(multRow, 1, 2, 1, 2);
  // The hand speed readout starts as "0,0", with a decimal comma, unlike the "0.00" start texts of
  // the other readouts.
  stHandSpeed = readout(QStringLiteral("stHandSpeed"), QStringLiteral("0,0"), panelHandControl);
  stHandSpeed->setMinimumWidth(80);
  hc->addWidget(stHandSpeed, 2, 2);
  lbHandSpeedUnit = label(QStringLiteral("V, кН/с"), panelHandControl, QStringLiteral("lbHandSpeedUnit"));
  hc->addWidget(lbHandSpeedUnit, 2, 3);
  g1->addWidget(panelHandControl);
  middle->addWidget(GroupBox1);

  GroupBox4 = new QGroupBox(QStringLiteral(" Индикация "), central);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  auto* g4 = new QGridLayout(GroupBox4);
  g4->setHorizontalSpacing(6);
  g4->setVerticalSpacing(4);
  g4->addWidget(label(QStringLiteral("Скорость, мм/сек"), GroupBox4), 0, 2, 1, 2, Qt::AlignCenter);
  lbMs = label(QString(), GroupBox4, QStringLiteral("lbMs"));
  lbMs->hide();
  stFORCE = readout(QStringLiteral("stFORCE"), QStringLiteral("0.00"), GroupBox4);
  stSPEEDf = readout(QStringLiteral("stSPEEDf"), QStringLiteral("0.00"), GroupBox4);
  stLEN = readout(QStringLiteral("stLEN"), QStringLiteral("0.00"), GroupBox4);
  stSPEEDl = readout(QStringLiteral("stSPEEDl"), QStringLiteral("0.00"), GroupBox4);
  stDIS = readout(QStringLiteral("stDIS"), QStringLiteral("0.00"), GroupBox4);
  stSPEEDe = readout(QStringLiteral("stSPEEDe"), QStringLiteral("0.00"), GroupBox4);
  for (TStaticText* s : {stSPEEDf, stSPEEDl, stSPEEDe}) s->setMinimumWidth(86);
  g4->addWidget(label(QStringLiteral("F, кН"), GroupBox4), 1, 0);
  g4->addWidget(stFORCE, 1, 1);
  g4->addWidget(stSPEEDf, 1, 2);
  g4->addWidget(label(QStringLiteral("кН/с"), GroupBox4), 1, 3);
  // Lime at start agrees with controlTick. There, on ticks 5 and 10, the lamp toggles between red
  // and silver while the controller reports a force warning, and otherwise returns to lime.
  ForceWrn = new TShape(QStringLiteral("ForceWrn"), GroupBox4, TShape::Circle);
  ForceWrn->setBrushColor(colors::lime);
  ForceWrn->setFixedSize(16, 16);
  g4->addWidget(ForceWrn, 1, 4);
  // The linearizer mark starts hidden. onMeasured shows or hides it to follow
  // Settings.ForceLinEnable, calling setVisible only when the current visibility disagrees.
  lbLinEN = label(QStringLiteral("лин."), GroupBox4, QStringLiteral("lbLinEN"));
  lbLinEN->setStyleSheet(QStringLiteral("color: rgb(128,128,128);"));
  lbLinEN->hide();
  g4->addWidget(lbLinEN, 0, 1, Qt::AlignLeft);
  g4->addWidget(label(QStringLiteral("R тек ="), GroupBox4), 2, 0);
  // The stress with its unit; under the force rate the stress rate, with its unit.
  auto* stress = new QHBoxLayout;
  stress->setSpacing(4);
  // refreshIndication writes forceMean20 × 1000 / specimen area here while a test runs and the
  // area is non-zero, and "0" otherwise. For example, 50 kN on 2500 mm² gives "    20.0".
  stCurrR = new TStaticText(QStringLiteral("stCurrR"), QStringLiteral("0"), GroupBox4);
  stCurrR->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  stress->addWidget(stCurrR, 1);
  stress->addWidget(label(QStringLiteral("Н/мм.кв"), GroupBox4));
  g4->addLayout(stress, 2, 1);
  // This sits in the speed column under the force rate, with its unit label spanning columns 3–4.
  stRateR = new TStaticText(QStringLiteral("stRateR"), QStringLiteral("0.00"), GroupBox4);
  stRateR->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  stRateR->setContentsMargins(0, 0, 4, 0);
  g4->addWidget(stRateR, 2, 2);
  g4->addWidget(label(QStringLiteral("МПа/с"), GroupBox4), 2, 3, 1, 2);
  // The strength and loading rate of the test just ended or loaded.
  stStrength = new TStaticText(QStringLiteral("stStrength"), QString(), GroupBox4);
  QFont strengthFont = stStrength->font();
  strengthFont.setBold(true);
  stStrength->setFont(strengthFont);
  stStrength->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  stStrength->setAutoFillBackground(false);
  stStrength->setMinimumHeight(stStrength->fontMetrics().height());
  g4->addWidget(stStrength, 3, 0, 1, 5);
  g4->addWidget(label(QStringLiteral("L, мм"), GroupBox4), 4, 0);
  g4->addWidget(stLEN, 4, 1);
  g4->addWidget(stSPEEDl, 4, 2);
  g4->addWidget(label(QStringLiteral("мм/с"), GroupBox4), 4, 3);
  g4->addWidget(label(QStringLiteral("dL, мм"), GroupBox4), 5, 0);
  g4->addWidget(stDIS, 5, 1);
  g4->addWidget(stSPEEDe, 5, 2);
  g4->addWidget(label(QStringLiteral("мм/с"), GroupBox4), 5, 3);
  // Each caption is lit by refreshIndication. stBreak lights on status2 bit 0 or a broken
  // specimen, and stEndTest when the test is finished. stLimit lights on status1 0x10, stDone on
  // status4 bit 0, and stZeroState on status1 0x02. All except stBreak and stEndTest go dark when
  // the link is lost.
  stBreak = caption(QStringLiteral("stBreak"), QStringLiteral("Образец разрушен"), GroupBox4);
  stEndTest = caption(QStringLiteral("stEndTest"), QStringLiteral("Испытание завершено"), GroupBox4);
  stLimit = caption(QStringLiteral("stLimit"), QStringLiteral("Регулятор --- Предел"), GroupBox4);
  stDone = caption(QStringLiteral("stDone"), QStringLiteral("Датчик   \"НА ДНЕ\""), GroupBox4);
  stZeroState = caption(QStringLiteral("stZeroState"), QStringLiteral(">>  ИСХОДНОЕ <<"), GroupBox4);
  auto* captions = new QGridLayout;
  captions->setSpacing(4);
  captions->addWidget(stBreak, 0, 0);
  captions->addWidget(stEndTest, 0, 1);
  captions->addWidget(stLimit, 1, 0);
  captions->addWidget(stDone, 1, 1);
  captions->addWidget(stZeroState, 2, 0, 1, 2);
  // The four paired captions get equal minimum widths so the two columns line up. stZeroState
  // spans both columns below them.
  for (TStaticText* c : {stBreak, stEndTest, stLimit, stDone}) c->setMinimumWidth(150);
  g4->addLayout(captions, 6, 0, 1, 5);
  middle->addWidget(GroupBox4);
  middle->addStretch(1);
  top->addLayout(middle);

  // ---------------------------------------------------------------- mode pages
  pcMode = new QTabWidget(central);
  pcMode->setObjectName(QStringLiteral("pcMode"));
  tabFree = new QWidget;
  tabFree->setObjectName(QStringLiteral("tabFree"));
  pcMode->addTab(tabFree, QStringLiteral(" Произвольно"));
  auto* tf = new QVBoxLayout(tabFree);
  tf->setSpacing(6);

  auto* progRow = new QHBoxLayout;
  // The program buttons share groupProg_, and the simple load program is pressed at start.
  btFREEsimple = new TSpeedButton(QStringLiteral("btFREEsimple"), tabFree, &groupProg_);
  btFREEsimple->setText(QStringLiteral("Нагрузить"));
  btFREEcycle = new TSpeedButton(QStringLiteral("btFREEcycle"), tabFree, &groupProg_);
  btFREEcycle->setText(QStringLiteral("Цикл"));
  btFREEhand = new TSpeedButton(QStringLiteral("btFREEhand"), tabFree, &groupProg_);
  btFREEhand->setText(QStringLiteral("Ручное управление"));
  for (TSpeedButton* b : {btFREEsimple, btFREEcycle, btFREEhand}) {
    b->setFixedHeight(28);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    progRow->addWidget(b);
  }
  btFREEsimple->setDownState(true);
  tf->addLayout(progRow);

  auto* loopRow = new QHBoxLayout;
  // The loop buttons share groupLoop_, and ОС-F is pressed at start.
  btLoopF = new TSpeedButton(QStringLiteral("btLoopF"), tabFree, &groupLoop_);
  btLoopF->setText(QStringLiteral("ОС-F"));
  btLoopL = new TSpeedButton(QStringLiteral("btLoopL"), tabFree, &groupLoop_);
  btLoopL->setText(QStringLiteral("ОС-L"));
  for (TSpeedButton* b : {btLoopF, btLoopL}) {
    b->setFixedSize(56, 26);
    loopRow->addWidget(b);
  }
  btLoopF->setDownState(true);
  loopRow->addSpacing(12);
  lbCycle = label(QStringLiteral("10"), tabFree, QStringLiteral("lbCycle"));
  lbOff = label(QStringLiteral("осталось"), tabFree, QStringLiteral("lbOff"));
  // The start text is replaced by holdShown, which writes "%02u сек осталось" and shows the label,
  // or hides it when no hold is running. For example, 7 seconds left gives "07 сек осталось".
  lbSimpleTime = label(QStringLiteral("300 сек осталось"), tabFree, QStringLiteral("lbSimpleTime"));
  for (QLabel* l : {lbCycle, lbOff, lbSimpleTime}) {
    l->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  lbCycle->setMinimumWidth(22);
  // The window keeps its size: a label that comes and goes (the cycles and the hold
  // left, the linearizer mark) keeps its room while hidden, so nothing moves.
  for (QLabel* l : {lbCycle, lbOff, lbSimpleTime, lbLinEN}) {
    QSizePolicy p = l->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    l->setSizePolicy(p);
  }
  loopRow->addWidget(lbCycle);
  loopRow->addWidget(lbOff);
  loopRow->addStretch(1);
  tf->addLayout(loopRow);
  tf->addWidget(lbSimpleTime, 0, Qt::AlignRight);

  // Every numeric parameter edit gets width 52 and the same key filter as the autostop edits.
  // Edits that need a different width set it after this helper returns.
  auto numericEdit = [this](const QString& name, const QString& text, int maxLen, QWidget* parent) {
    auto* e = new TEdit(name, text, maxLen, parent);
    e->setFixedWidth(52);
    e->onKeyPress = [this](TEdit* s, QChar& k) { edAUTOSTOPKeyPress(s, k); };
    return e;
  };

  panelFreeSimple = new QFrame(tabFree);
  panelFreeSimple->setObjectName(QStringLiteral("panelFreeSimple"));
  static_cast<QFrame*>(panelFreeSimple)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* ps = new QGridLayout(panelFreeSimple);
  ps->setContentsMargins(6, 6, 6, 6);
  ps->addWidget(label(QStringLiteral("Нагрузить до"), panelFreeSimple), 0, 0);
  edFreeSimpleSetForce = numericEdit(QStringLiteral("edFreeSimpleSetForce"), QStringLiteral("100"), 4, panelFreeSimple);
  ps->addWidget(edFreeSimpleSetForce, 0, 1);
  lbSimpleForceUnit = label(QStringLiteral("кН"), panelFreeSimple, QStringLiteral("lbSimpleForceUnit"));
  ps->addWidget(lbSimpleForceUnit, 0, 2);
  cbSelPar = new QComboBox(panelFreeSimple);
  cbSelPar->setObjectName(QStringLiteral("cbSelPar"));
  cbSelPar->addItems({QStringLiteral(" кН"), QStringLiteral(" мм")});
  cbSelPar->setCurrentIndex(-1);  // nothing selected at start
  cbSelPar->setFixedWidth(70);
  ps->addWidget(cbSelPar, 0, 3);
  ps->addWidget(label(QStringLiteral("со скоростью "), panelFreeSimple), 1, 0);
  // The simple speed edit is built by hand because it takes its own key filter,
  // edFreeSimpleSetSpeedKeyPress, instead of the shared one.
  edFreeSimpleSetSpeed = new TEdit(QStringLiteral("edFreeSimpleSetSpeed"), QStringLiteral("5"), 4, panelFreeSimple);
  edFreeSimpleSetSpeed->setFixedWidth(52);
  edFreeSimpleSetSpeed->onKeyPress = [this](TEdit* s, QChar& k) { edFreeSimpleSetSpeedKeyPress(s, k); };
  ps->addWidget(edFreeSimpleSetSpeed, 1, 1);
  lbSimpleSpeedUnit = label(QStringLiteral("кН/c"), panelFreeSimple, QStringLiteral("lbSimpleSpeedUnit"));
  ps->addWidget(lbSimpleSpeedUnit, 1, 2);
  ps->addWidget(label(QStringLiteral("выдержать"), panelFreeSimple), 2, 0);
  // With an input length of 1, the hold time accepts a single character.
  edFreeSimpleTime = numericEdit(QStringLiteral("edFreeSimpleTime"), QStringLiteral("0"), 1, panelFreeSimple);
  ps->addWidget(edFreeSimpleTime, 2, 1);
  ps->addWidget(label(QStringLiteral("мин"), panelFreeSimple), 2, 2);
  ps->addWidget(label(QStringLiteral("и вернуться в \"Исходное\"."), panelFreeSimple), 3, 0, 1, 4);
  ps->setColumnStretch(4, 1);
  tf->addWidget(panelFreeSimple);

  panelFreeCycle = new QFrame(tabFree);
  panelFreeCycle->setObjectName(QStringLiteral("panelFreeCycle"));
  static_cast<QFrame*>(panelFreeCycle)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* pc = new QGridLayout(panelFreeCycle);
  pc->setContentsMargins(6, 6, 6, 6);
  pc->addWidget(label(QStringLiteral("Нагружать   от "), panelFreeCycle), 0, 0);
  edFreeCycleSetForceMin =
      numericEdit(QStringLiteral("edFreeCycleSetForceMin"), QStringLiteral("10"), 3, panelFreeCycle);
  pc->addWidget(edFreeCycleSetForceMin, 0, 1);
  pc->addWidget(label(QStringLiteral("кН"), panelFreeCycle), 0, 2);
  pc->addWidget(label(QStringLiteral("до "), panelFreeCycle), 0, 3, Qt::AlignRight);
  edFreeCycleSetForceMax =
      numericEdit(QStringLiteral("edFreeCycleSetForceMax"), QStringLiteral("100"), 4, panelFreeCycle);
  pc->addWidget(edFreeCycleSetForceMax, 0, 4);
  pc->addWidget(label(QStringLiteral("кН"), panelFreeCycle), 0, 5);
  pc->addWidget(label(QStringLiteral("в течение "), panelFreeCycle), 1, 0);
  edFreeCycleCount = numericEdit(QStringLiteral("edFreeCycleCount"), QStringLiteral("5"), 2, panelFreeCycle);
  pc->addWidget(edFreeCycleCount, 1, 1);
  pc->addWidget(label(QStringLiteral("циклов"), panelFreeCycle), 1, 2, 1, 2);
  pc->addWidget(label(QStringLiteral("со скоростью "), panelFreeCycle), 2, 0);
  edFreeCycleSetSpeed = numericEdit(QStringLiteral("edFreeCycleSetSpeed"), QStringLiteral("5"), 2, panelFreeCycle);
  pc->addWidget(edFreeCycleSetSpeed, 2, 1);
  pc->addWidget(label(QStringLiteral("кН/с"), panelFreeCycle), 2, 2);
  // The pause checkbox starts disabled, while its time edit next to it stays enabled.
  checkFreeCyclePauseEn = new QCheckBox(QStringLiteral("Площадка"), panelFreeCycle);
  checkFreeCyclePauseEn->setObjectName(QStringLiteral("checkFreeCyclePauseEn"));
  checkFreeCyclePauseEn->setEnabled(false);
  pc->addWidget(checkFreeCyclePauseEn, 3, 0);
  edFreeCyclePauseTime = numericEdit(QStringLiteral("edFreeCyclePauseTime"), QStringLiteral("0"), 1, panelFreeCycle);
  pc->addWidget(edFreeCyclePauseTime, 3, 1);
  pc->addWidget(label(QStringLiteral("сек."), panelFreeCycle), 3, 2);
  pc->addWidget(label(QStringLiteral("и вернуться в \"Исходное\"."), panelFreeCycle), 4, 0, 1, 6);
  pc->setColumnStretch(6, 1);
  tf->addWidget(panelFreeCycle);

  gbFreeSample = new QGroupBox(QStringLiteral(" Образец "), tabFree);
  gbFreeSample->setObjectName(QStringLiteral("gbFreeSample"));
  auto* gs = new QGridLayout(gbFreeSample);
  gs->addWidget(label(QStringLiteral("площадь, мм.кв."), gbFreeSample), 0, 0);
  // Setting width 70 after numericEdit overrides the helper's 52 for the 5-character area field.
  // This area is the divisor in the stress readout.
  edFREEsize = numericEdit(QStringLiteral("edFREEsize"), QStringLiteral("10"), 5, gbFreeSample);
  edFREEsize->setFixedWidth(70);
  gs->addWidget(edFREEsize, 0, 1);
  gs->addWidget(label(QStringLiteral("маркировка"), gbFreeSample), 1, 0);
  // The marking, size and series edits are free-text fields with no key filter. Their input
  // lengths are 8, 16 and 16 characters.
  edFREEmarka = new TEdit(QStringLiteral("edFREEmarka"), QStringLiteral("С1-1-1"), 8, gbFreeSample);
  gs->addWidget(edFREEmarka, 1, 1);
  gs->addWidget(label(QStringLiteral("размеры"), gbFreeSample), 2, 0);
  edSize = new TEdit(QStringLiteral("edSize"), QStringLiteral("100х200х50 мм"), 16, gbFreeSample);
  gs->addWidget(edSize, 2, 1);
  gs->addWidget(label(QStringLiteral("серия ( описание )"), gbFreeSample), 3, 0);
  edSeria = new TEdit(QStringLiteral("edSeria"), QStringLiteral("С1-1-1"), 16, gbFreeSample);
  gs->addWidget(edSeria, 3, 1);
  for (TEdit* e : {edFREEmarka, edSize, edSeria}) e->setMinimumWidth(150);
  tf->addWidget(gbFreeSample);

  auto* acceptRow = new QHBoxLayout;
  btFREEnew = pushButton(QStringLiteral("btFREEnew"), QStringLiteral("Принять"), QString(), tabFree);
  btFREEnew->setDefault(true);
  btFREEclear = pushButton(QStringLiteral("btFREEclear"), QStringLiteral("Сброс"), QString(), tabFree);
  // Reset starts disabled, while "Принять" is the default button.
  btFREEclear->setEnabled(false);
  for (QPushButton* b : {btFREEnew, btFREEclear}) {
    b->setMinimumHeight(30);
    acceptRow->addWidget(b);
  }
  tf->addLayout(acceptRow);
  tf->addStretch(1);
  // A fixed width keeps the mode page from growing with its longest caption, so the chart and
  // indication columns keep their places.
  pcMode->setFixedWidth(330);
  top->addWidget(pcMode, 0, Qt::AlignTop);

  // ---------------------------------------------------------------- status bar
  stBar = new QStatusBar(this);
  stBar->setObjectName(QStringLiteral("stBar"));
  stBar->setSizeGripEnabled(false);
  setStatusBar(stBar);
  // Five panel widths in pixels. controlTick writes panel 1 (machine and scale), panel 2 (link
  // state), panel 3 (test seconds) and panel 4 (date and time).
  const int widths[5] = {430, 240, 215, 135, 185};
  for (int i = 0; i < 5; ++i) {
    statusPanels[i] = new QLabel(stBar);
    statusPanels[i]->setObjectName(QStringLiteral("stBarPanel%1").arg(i));
    statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A long text (a machine's name, a port's error) is cut at the panel's edge instead of
    // widening the window; the last panel takes the room left.
    if (i < 4)
      statusPanels[i]->setFixedWidth(widths[i]);
    else
      statusPanels[i]->setMinimumWidth(widths[i]);
    // Panels 1, 3 and 4 are centred; panels 0 and 2 keep the label's default left alignment.
    if (i == 1 || i == 3 || i == 4) statusPanels[i]->setAlignment(Qt::AlignCenter);
    // Only the last panel gets stretch 1, so any extra status bar width goes to it.
    stBar->addWidget(statusPanels[i], i == 4 ? 1 : 0);
  }

  // Both file dialogs are parented to the form and are destroyed with it.
  openDialog = new platform::TFileDialog(QStringLiteral("openDialog"), platform::TFileDialog::Kind::Open, this);
  saveDialog = new platform::TFileDialog(QStringLiteral("saveDialog"), platform::TFileDialog::Kind::Save, this);

  // The menus are built last, after the central widget and status bar are in place.
  buildMenus();
}

void TMainForm::buildMenus() {
  // menuBar() creates the main window's menu bar on its first call and returns the same one
  // afterwards.
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = bar->addMenu(QStringLiteral("Файл"));
  menuBaseOpen = file->addAction(QStringLiteral("Открыть Журнал"));
  menuBaseOpen->setObjectName(QStringLiteral("menuBaseOpen"));
  // With Qt::ApplicationShortcut, F5 works while any window of the application is active, not only
  // the main form.
  menuBaseOpen->setShortcut(QKeySequence(Qt::Key_F5));
  menuBaseOpen->setShortcutContext(Qt::ApplicationShortcut);
  file->addSeparator();
  menuHistory = file->addAction(QStringLiteral("История испытаний..."));
  menuHistory->setObjectName(QStringLiteral("menuHistory"));
  menuImport = file->addAction(QStringLiteral("Импорт результатов..."));
  menuImport->setObjectName(QStringLiteral("menuImport"));
  file->addSeparator();
  menuExit = file->addAction(QStringLiteral("Выход"));
  menuExit->setObjectName(QStringLiteral("menuExit"));

  QMenu* params = bar->addMenu(QStringLiteral("Параметры"));
  menuConfig = params->addAction(QStringLiteral("Конфигурация..."));
  menuConfig->setObjectName(QStringLiteral("menuConfig"));
  menuControl = params->addAction(QStringLiteral("Параметры управления..."));
  menuControl->setObjectName(QStringLiteral("menuControl"));
  params->addSeparator();
  QMenu* mode = params->addMenu(QStringLiteral("Режим работы..."));
  // A QActionGroup is exclusive by default, so at most one mode is checked. Both actions are
  // disabled, and "Нормальный" is the checked one.
  auto* modeGroup = new QActionGroup(mode);
  mnNormalMode = mode->addAction(QStringLiteral("Нормальный"));
  mnNormalMode->setObjectName(QStringLiteral("mnNormalMode"));
  mnModelMode = mode->addAction(QStringLiteral("Учебный"));
  mnModelMode->setObjectName(QStringLiteral("mnModelMode"));
  for (QAction* a : {mnNormalMode, mnModelMode}) {
    a->setCheckable(true);
    a->setEnabled(false);
    modeGroup->addAction(a);
  }
  mnNormalMode->setChecked(true);

  QMenu* help = bar->addMenu(QStringLiteral("Справка"));
  menuHelp = help->addAction(QStringLiteral("Помощь"));
  menuHelp->setObjectName(QStringLiteral("menuHelp"));
  // F1 is also an application-wide shortcut, so help opens from any active window of the
  // application.
  menuHelp->setShortcut(QKeySequence(Qt::Key_F1));
  menuHelp->setShortcutContext(Qt::ApplicationShortcut);
  help->addSeparator();
  menuAbout = help->addAction(QStringLiteral("О программе..."));
  menuAbout->setObjectName(QStringLiteral("menuAbout"));
}
