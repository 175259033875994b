// The table of a graph window's views beside its plot: per view an enable
// box, its name, vertical centre, record index and colour. It edits and
// follows those view properties, selects and removes views, and turns
// dropped bag paths into views and dropped files into open requests.
#pragma once

#include <Pellory.h>
#include <QStandardItemModel>
#include <QTableWidget>

#include <map>

class CDelegate;
class CView;
class QCheckBox;

// The hierarchy view's item model; its drag payload "x-itemNames" lists the
// dragged items that hold a result.
class GraphListModel : public QStandardItemModel {
  Q_OBJECT
public:
  explicit GraphListModel(QObject* parent);
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
};

class CGraphList : public QTableWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  // The width its shown columns show every text whole in.
  int NeededWidth() const;
  CGraphList(QWidget* parent, const QRect& geometry);
  ~CGraphList() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void ShowView(CView* view);
  void UpdateViewRow(CView* view);
  void RemoveViewRow(CView* view);
  void SetVerticalCenterHidden(bool hidden);
  void ColorColumnSpan(int& x0, int& x1) const;
  void ViewRowsSpan(int& y0, int& y1) const;
  // Every view row marked and removed, as the graph window does before it goes.
  void RemoveAllViews();
  // A view for each path not yet shown, in the next free colour.
  void AddSources(const QStringList& paths);

  int FillerCount() const { return m_FillerCount; }
  int NextRow() const { return m_NextRow; }
  const std::map<QString, CView*>& Views() const { return m_Views; }
  QCheckBox* TitleBox() const { return m_TitleBox; }

signals:
  void SigSelectChannel(CView* pView);
  void SigRemoveTrace(QString channelStr);
  void SigListDroppedWfmFile(QString strFilename);
  void SigAddView(QString strSource, QString strName = QString(), QString strColor = QString());
  void SigDroppedWindowName(QString graphName);
  void SigSpinBtnClicked(int iBtn, QTableWidgetItem* itm);

public slots:
  void OnChangeAllItemEnable();
  void OnChangeItemEnable(int state);
  void OnGraphListItemClick(QModelIndex index);
  void OnDelegateValChange(QModelIndex idx);
  void OnSpinboxButtonClick(int iBtn, QTableWidgetItem* itm);
  void OnAddChannels(ISBag* pBag);
  void OnRemoveChannels();
  void OnRemoveNodes(QStringList nodeList);
  void OnChannelNameChanged();
  void OnViewVerCenterChanged(double dVerticalCenter);

protected:
  // A dragged row carries what it shows, not the view it refers to.
  QMimeData* mimeData(const QList<QTableWidgetItem*> items) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize minimumSizeHint() const override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  int RowOf(CView* view) const;
  static CView* ViewOfItem(const QTableWidgetItem* item);
  static QString KeyOfText(const QString& text);
  bool ArrowClick(QMouseEvent* event);
  void ApplyRecordIndexRule();
  void RemoveView(CView* view);
  void RefillBlankRows();
  void FillBlankRow(int row);

  std::map<QString, CView*> m_Views;
  int m_FillerCount = 0;
  int m_NextRow = 1;
  CDelegate* m_Delegate = nullptr;
  QCheckBox* m_TitleBox = nullptr;
};
