/*
 * Holds the texts shown to the user, mostly Russian, as constants. Fixed captions are used as they
 * stand, while texts with %s or %d are templates whose values must be passed in the order of the
 * markers. Inline variables give the program one object per text however many units include the
 * header, and QStringLiteral lays the characters out at compile time, so copies share them instead
 * of allocating. The undo texts are plain UTF-8 arrays and need decoding before they can serve as
 * a QString.
 */
#pragma once
// Captions, progress texts and messages quoted by many units. Kept in one place so a
// wording change reaches every caller.

#include <QString>

// Values and captions
inline const QString kvsTrue = QStringLiteral("true");
inline const QString kvsNull = QStringLiteral("NULL");
inline const QString kvsYes = QStringLiteral("Да");
inline const QString kvsNo = QStringLiteral("Нет");
// Reads the same as kvsErrLevelNoData but is a separate constant, so a new wording for one leaves
// the other unchanged.
inline const QString kvsNoData = QStringLiteral("Нет данных");
inline const QString kvsUndefined = QStringLiteral("Не определено");
inline const QString kvsManualInput = QStringLiteral("Ввод вручную");
inline const QString kvsDefault = QStringLiteral("По умолчанию");
// Takes one value, already turned into text, and puts it in the brackets.
inline const QString kvsDefaultFmt = QStringLiteral("По умолчанию (%s)");
// Takes two texts and supplies the space between them: "20" and kvsCelsius give "По умолчанию (20
// °C)".
inline const QString kvsDefaultFmt2 = QStringLiteral("По умолчанию (%s %s)");
// Has no leading space, so code that joins it to a number directly must add the separator itself.
inline const QString kvsCelsius = QStringLiteral("°C");
inline const QString kvsKelvin = QStringLiteral("°K");

// Progress captions of calculation loading and saving
inline const QString kvsCalcLoading = QStringLiteral("Загрузка расчёта");
inline const QString kvsCalcSaving = QStringLiteral("Сохранение расчёта");
inline const QString kvsEditStarting = QStringLiteral("Запуск редактирования");
inline const QString kvsEditCancelling = QStringLiteral("Отмена редактирования");
inline const QString kvsCalcEditing = QStringLiteral("Редактирование расчёта");
inline const QString kvsCatalogLoading = QStringLiteral("Загружаем справочник");
// This and the next four captions name the data alone, with no word for loading or saving, so they
// fit either direction.
inline const QString kvsFireLoadGas = QStringLiteral("Горючая нагрузка Газ");
inline const QString kvsFireLoadLiquid = QStringLiteral("Горючая нагрузка Жидкость");
inline const QString kvsFireLoadLiquefiedGas = QStringLiteral("Горючая нагрузка Сжиженный газ");
inline const QString kvsLiterature = QStringLiteral("Литература");
inline const QString kvsMeasures = QStringLiteral("Мероприятия");
// The loading captions from here to kvsCalcPeopleLoading name single parts of a calculation, where
// kvsCalcLoading names the whole.
inline const QString kvsCalcDataLoading = QStringLiteral("Загрузка данных расчёта");
inline const QString kvsParamsLoading = QStringLiteral("Загрузка параметров");
inline const QString kvsCalcResultsLoading = QStringLiteral("Загрузка результатов расчёта");
inline const QString kvsMapLoading = QStringLiteral("Загрузка карты");
inline const QString kvsLiteratureLoading = QStringLiteral("Загрузка списка литературы");
inline const QString kvsPositionsLoading = QStringLiteral("Загрузка должностей");
inline const QString kvsMeasuresLoading = QStringLiteral("Загрузка мероприятий");
inline const QString kvsReportSettingsLoading = QStringLiteral("Загрузка настроек отчётов");
inline const QString kvsCalcSectionsLoading = QStringLiteral("Загрузка участков расчёта");
inline const QString kvsSectionLinksLoading = QStringLiteral("Загрузка связей между участками");
inline const QString kvsCalcPeopleLoading = QStringLiteral("Загрузка людей расчёта");
inline const QString kvsEditInitializing = QStringLiteral("Инициализация редактирования");
inline const QString kvsServerConnecting = QStringLiteral("Подключение к серверу");
inline const QString kvsSaveInitializing = QStringLiteral("Инициализация сохранения");
// Parameters, map, literature, positions and measures have a saving caption to match their loading
// one; results, report settings, sections, section links and people have only the loading caption.
inline const QString kvsParamsSaving = QStringLiteral("Сохранение параметров");
inline const QString kvsMapSaving = QStringLiteral("Сохранение карты");
inline const QString kvsLiteratureSaving = QStringLiteral("Сохранение списка литературы");
inline const QString kvsPositionsSaving = QStringLiteral("Сохранение должностей");
inline const QString kvsMeasuresSaving = QStringLiteral("Сохранение мероприятий");

// Report order states
inline const QString kvsReportQueued = QStringLiteral("Поставлен на подготовку");
inline const QString kvsReportInProgress = QStringLiteral("Идет создание отчёта");
inline const QString kvsReportCreated = QStringLiteral("Отчёт создан");
// Differs from kvsReportCreated by also telling the user that the report was sent by e-mail, so it
// fits only when that has happened.
inline const QString kvsReportCreatedAndSent = QStringLiteral("Отчёт создан и отправлен на Ваш E-mail");
// Has no marker for a cause; details of the failure need a text of their own.
inline const QString kvsReportFailed = QStringLiteral("Произошла ошибка при подготовке");

// Error lists
inline const QString kvsErrColLevel = QStringLiteral("Уровень");
inline const QString kvsErrColSource = QStringLiteral("Источник ошибки");
// Heads a column, yet reads the same as kvsErrLevelError, which is a value inside the level
// column.
inline const QString kvsErrColText = QStringLiteral("Ошибка");
// This and the next three are what KvErrorLevelText returns, in rising order of level: 0, 1, 2,
// then 3 and 4 together.
inline const QString kvsErrLevelNoData = QStringLiteral("Нет данных");
inline const QString kvsErrLevelMessage = QStringLiteral("Сообщение");
inline const QString kvsErrLevelWarning = QStringLiteral("Внимание");
inline const QString kvsErrLevelError = QStringLiteral("Ошибка");
inline const QString kvsErrors = QStringLiteral("Ошибки");
// Takes the count as an integer: 5 gives "Ошибки (5)".
inline const QString kvsErrorsCount = QStringLiteral("Ошибки (%d)");

// Level name of an error list entry (0..4); empty outside that range.
QString KvErrorLevelText(int level);

// Database access
inline const QString kvsNoConnectionObject = QStringLiteral("Не установлен объект подключения.");
inline const QString kvsNoTableName = QStringLiteral("Не указано имя таблицы");
inline const QString kvsTableNoConnection = QStringLiteral("Для таблицы '%s' не установлен объект подключения.");
inline const QString kvsNoDatabaseConnection = QStringLiteral("Отсутствует подключение к базе данных.");
// Ends with a space so that a reason can be appended directly; trimming it would run the two
// sentences together.
inline const QString kvsServerConnectFailed = QStringLiteral("Не удалось подключиться к серверу. ");
inline const QString kvsNoQueryResult = QStringLiteral("Отсутствует результат запроса.");
inline const QString kvsEmptyFieldSet = QStringLiteral("Пустой набор полей");
inline const QString kvsNoSQLText = QStringLiteral("Не указана SQL строка.");
inline const QString kvsUnknownFieldName = QStringLiteral("Неизвестное имя поля '%s'.");
inline const QString kvsRequiredFieldEmpty = QStringLiteral("Обязательное поле '%s' не содержит значения.");
// The field name comes first and its type second. Both markers are %s, so swapped arguments would
// still format and only the message would be wrong.
inline const QString kvsFieldTypeChange = QStringLiteral("Полю '%s' задан тип '%s'. Изменение типа не допустимо.");
inline const QString kvsFieldToSQLFailed = QStringLiteral("Не удалось преобразовать поле '%s' типа '%s' в SQL строку.");
// Takes the type name alone, unlike kvsFieldToSQLFailed, which takes the field name before it.
inline const QString kvsFieldDataNotOfType = QStringLiteral("Данные поля не являются данными типа '%s'");
// Matches kvsIndexOutOfBounds except for the full stop at the end; both take the index as an
// integer.
inline const QString kvsIndexOutOfBoundsDot = QStringLiteral("Индекс %d выходит за пределы границ.");
inline const QString kvsTableNotActive = QStringLiteral("Таблица '%s' не активна.");
inline const QString kvsTableReadOnly = QStringLiteral("Таблица '%s' доступна только для чтения");
// The table name goes first, then the option.
inline const QString kvsTableOptionUnavailable = QStringLiteral("Для таблицы '%s' опция '%s' не доступна.");
inline const QString kvsItemNotInTable = QStringLiteral("Элемент не принадлежит таблице.");
inline const QString kvsFieldNotBinary = QStringLiteral("Поле '%s' не является полем бинарных даных.");
inline const QString kvsNoBinaryData = QStringLiteral("Отсутствуют бинарные данные");
inline const QString kvsItemNotLoading = QStringLiteral("Элемент базы данных не находится в состоянии загрузки.");
inline const QString kvsNotABool = QStringLiteral("Строка '%s' не является значением типа bool");
// The address is appended after the closing space; there is no marker to format.
inline const QString kvsBadIPAddress = QStringLiteral("Ошибочный IP адрес ");

// Calculations and objects
inline const QString kvsNoCalcViewMethod = QStringLiteral("Не установлен метод отображения расчёта");
inline const QString kvsIndexOutOfBounds = QStringLiteral("Индекс %d выходит за пределы границ");
inline const QString kvsCalcInputRemarks = QStringLiteral("В расчёте имеются замечания по исходным данным.");
// Repeats kvsCalcInputRemarks and adds a question, so it suits a prompt with a yes or no answer,
// while the shorter text only informs.
inline const QString kvsCalcInputRemarksContinue =
    QStringLiteral("В расчёте имеются замечания по исходным данным. Вы хотите продолжить?");
inline const QString kvsNoCalc = QStringLiteral("Не установлен расчёт.");
inline const QString kvsNoCalcId = QStringLiteral("Не установлен идентификатор расчёта.");
inline const QString kvsCalcNotFound = QStringLiteral("Расчёт не найден.");
inline const QString kvsCalcReadOnly = QStringLiteral("Расчёт доступен только для чтения.");
inline const QString kvsCalcCannotEdit = QStringLiteral("Невозможно переключить расчёт в режим редактирования.");
// The marker stands on a line of its own between two line breaks, so the error's text is shown
// apart from the introduction and the support advice. The three messages after it have the same
// shape and also take one text.
inline const QString kvsCalcLoadError = QStringLiteral(
    "Во время загрузки расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической поддержки Vizedav.");
inline const QString kvsCalcEditStartError = QStringLiteral(
    "Во время запуска редактирования расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической "
    "поддержки Vizedav.");
inline const QString kvsCalcEditCancelError = QStringLiteral(
    "Во время отмены редактирования расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической "
    "поддержки Vizedav.");
inline const QString kvsCalcSaveError = QStringLiteral(
    "Во время сохранения расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической поддержки Vizedav.");
inline const QString kvsCalcNotComputedViewOnly = QStringLiteral("Не рассчитанный расчет доступен только для просмотра.");
inline const QString kvsDrawingNoImages = QStringLiteral("Чертёж не содержит изображений.");
inline const QString kvsUnknownError = QStringLiteral("Неизвестная ошибка");
inline const QString kvsBadParameter = QStringLiteral("Ошибочный параметр");
inline const QString kvsObjectNoOwner = QStringLiteral("Для объекта [%s] не указан владелец");
inline const QString kvsNoObjectName = QStringLiteral("Не указано имя объекта");
inline const QString kvsDuplicateObjectName = QStringLiteral("Дублирующееся имя объекта '%s'");
// The expected type goes first and the type actually passed second, each on its own line.
inline const QString kvsTypeCastError = QStringLiteral("Ошибка преобразования типа.\r\nОжидается: '%s'\r\nПередан: '%s'");
// Names no field, for places that cannot tell which one is empty; kvsRequiredFieldEmpty takes the
// name.
inline const QString kvsRequiredValueEmpty = QStringLiteral("Обязательное поле не содержит значения.");
// The same sentence closes the four load, edit and save errors above as part of their literals, so
// a change of wording has to be made in all five.
inline const QString kvsContactSupport = QStringLiteral("Обратитесь в службу технической поддержки Vizedav.");
// The limit is written into the wording, so a different maximum needs a new text as well.
inline const QString kvsMaxThreeReports =
    QStringLiteral("Вы можете заказать максимум 3 отчёта!\nУдалите ненужный отчёт и повторите попытку.");
inline const QString kvsNoFileName = QStringLiteral("Не указано имя файла");
inline const QString kvsDigitsOnly = QStringLiteral("Значение должно содержать только цифры");
// The marker takes the rejected input as text, since it could not be read as a number; the same
// holds for kvsNotAnInteger.
inline const QString kvsNotAFloat = QStringLiteral("'%s' не является числом с плавающей точкой.");
inline const QString kvsNotAnInteger = QStringLiteral("'%s' не является целым числом.");

// Notice naming a page of the server's web application: prefix + host address + path + suffix.
inline const QString kvsWebEditNoticePrefix =
    QStringLiteral("Для продолжения работы с расчётом необходимо войти в программный комплекс по ссылке ");
// Begins with a slash, so the host address before it must not end with one.
inline const QString kvsWebEditNoticePath = QStringLiteral("/rudoded-war/flex/");
// The leading space keeps the link apart from the words that follow it; without it they would read
// as part of the link.
inline const QString kvsWebEditNoticeSuffix = QStringLiteral(" и выйти из режима редактирования данного расчёта.");

// Undo history; UTF-8 so the graphics engine's own constants can be these very texts
inline constexpr char kvsObjectIsOwned[] = "Объект уже находится в подчинении";
inline constexpr char kvsContainsActiveBlocks[] = "В истории редактирования имеются активные блоки";
// Takes the index as an integer, but being a char array it must be decoded from UTF-8 before it is
// used where a QString template is expected.
inline constexpr char kvsInvalidIndex[] = "Ошибочный индекс %d.";

// Stream errors
inline const QString kvsReadError = QStringLiteral("Ошибка чтения данных");
// Like the read error, it has no marker, so the stream or file concerned is not named in the text.
inline const QString kvsWriteError = QStringLiteral("Ошибка записи данных");
