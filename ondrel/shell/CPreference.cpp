/*
 * A dialog with two check boxes that mirror two properties of the bag tree in both directions. A
 * click writes the property through ApplyCheckBox, and a property change comes back through
 * OnPropertyNotify and sets the box. InitPreference has to run first, once the dialog is in the
 * tree and those properties exist; until then clicks change nothing.
 */
#include "CPreference.h"

#include "../data/SetupManager.h"
#include "Flags.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CPreference::CPreference(TopMenu* ribbon, bool developerMode)
    : QDialog(nullptr), SBag(QStringLiteral("Preference")), m_DeveloperMode(developerMode) {
  Q_UNUSED(ribbon);
  SetFlag(BagFlag::kView, true);
  setWindowTitle(QString());
  setFixedSize(400, 250);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // These widgets are members, not heap objects: they are destroyed before the QDialog base, so
  // the parent does not delete them a second time.
  m_TabWidget.setParent(this);
  m_ButtonBox.setParent(this);
  m_ButtonBox.setCenterButtons(true);

  m_Grid = new QGridLayout;
  m_Grid->setVerticalSpacing(5);
  m_Grid->setHorizontalSpacing(5);
  m_Grid->setContentsMargins(0, 0, 0, 0);
  auto* spacer = new QLabel;
  spacer->setFixedSize(10, 20);
  m_Grid->addWidget(spacer, 0, 0);
  m_Grid->addWidget(new QLabel(tr("Show property type")), 1, 1, Qt::Alignment(0xA4));
  m_ShowTypeCheck = new QCheckBox;
  m_ShowTypeCheck->setChecked(true);
  m_Grid->addWidget(m_ShowTypeCheck, 1, 2);
  m_Grid->addWidget(new QLabel(tr("Set fixed scale divisions")), 2, 1, Qt::Alignment(0xA4));
  m_FixedScaleCheck = new QCheckBox;
  m_FixedScaleCheck->setChecked(false);
  m_Grid->addWidget(m_FixedScaleCheck, 2, 2);
  m_Grid->addWidget(new QLabel, 3, 3);

  // Connected after the initial setChecked calls, so the starting states are not taken for user
  // input.
  connect(m_ShowTypeCheck, &QCheckBox::stateChanged, this,
          [this](int) { ApplyCheckBox(QStringLiteral("Show property type")); });
  connect(m_FixedScaleCheck, &QCheckBox::stateChanged, this,
          [this](int) { ApplyCheckBox(QStringLiteral("Fixed Scale Division")); });

  m_ResetButton = m_ButtonBox.addButton(tr("Reset"), QDialogButtonBox::ResetRole);
  m_CloseButton = m_ButtonBox.addButton(tr("Close"), QDialogButtonBox::RejectRole);
  connect(m_ResetButton, &QPushButton::clicked, this, [this]() {
    ResetToDefault();
    accept();
  });
  // Closing accepts as well: each click has already been written, so there is nothing to cancel.
  connect(m_CloseButton, &QPushButton::clicked, this, &QDialog::accept);

  m_Page.setLayout(m_Grid);
  m_TabWidget.insertTab(0, &m_Page, tr("Details"));
  m_Layout.addWidget(&m_TabWidget);
  m_Layout.addWidget(&m_ButtonBox);
  setLayout(&m_Layout);
}

CPreference::~CPreference() {
  delete m_ResetButton;
  delete m_CloseButton;
  // The properties can outlive the dialog and must not notify it afterwards.
  for (ISProperty* p : m_Watched)
    p->DetachEventSink(this);
  m_Watched.clear();
}

// A path that is not found is skipped, and its box then has no effect. The sinks are attached
// before the preference setup is opened, so that values changed by it reach the boxes. Call it
// once, as each call appends to m_Watched again.
void CPreference::InitPreference() {
  m_Root = Root();
  for (const char* path : {"GUI.MDI.Setup.Show property type", "GUI.MDI.Fixed Scale Division"}) {
    if (ISProperty* p = m_Root->GetProperty(QString::fromLatin1(path)))
      m_Watched.push_back(p);
  }
  for (ISProperty* p : m_Watched)
    p->AttachEventSink(this);
  if (auto* setup = dynamic_cast<SetupManager*>(m_Root->GetObject(QStringLiteral("SetupManager"))))
    setup->OpenPreferenceSetup();
}

void CPreference::ApplyCheckBox(const QString& key) {
  for (ISProperty* p : m_Watched) {
    const QString path = p->Path();
    if (key == QLatin1String("Show property type") && path.contains(QLatin1String("Show property type")))
      p->SetValue(m_ShowTypeCheck->isChecked() ? 1 : 0);
    if (key == QLatin1String("Fixed Scale Division") && path.contains(QLatin1String("Fixed Scale Division")))
      p->SetValue(m_FixedScaleCheck->isChecked() ? 1 : 0);
  }
}

// The boxes follow through OnPropertyNotify, not from here.
void CPreference::ResetToDefault() {
  for (ISProperty* p : m_Watched)
    p->SetToDefault();
}

// Setting a box may call ApplyCheckBox, which writes the same value back. The circle ends there,
// because stateChanged is emitted only when the state really changes.
int CPreference::OnPropertyNotify(ISProperty& prop, int) {
  const QString path = prop.Path();
  if (path.contains(QLatin1String("Show property type")))
    m_ShowTypeCheck->setChecked(prop.ValueBool());
  else if (path.contains(QLatin1String("Fixed Scale Division")))
    m_FixedScaleCheck->setChecked(prop.ValueBool());
  return 0;
}
