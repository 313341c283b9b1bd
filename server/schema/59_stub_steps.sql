-- What the stand-in does at once where the central server works later. An ordered report
-- is built as soon as it is ordered: a small document that names the calculation, the
-- report kind and the time, kept where the web application serves it. The same step
-- serves every calculation kind.

-- A calculation listed here keeps waiting: its report orders stay START (tests that need
-- the states in between hold it).
CREATE TABLE IF NOT EXISTS sh_computing.tbl_stub_calc_hold (
  id_calc uuid PRIMARY KEY REFERENCES sh_computing.tbl_kv_files (id) ON DELETE CASCADE
);

-- The bytes of a ZIP integer: least significant first.
CREATE OR REPLACE FUNCTION sh_web.fn_stub_le(p_value bigint, p_bytes integer) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(set_byte('\x00'::bytea, 0, ((p_value >> (8 * i)) & 255)::integer), ''::bytea ORDER BY i)
  FROM generate_series(0, p_bytes - 1) AS i;
$$;

-- CRC-32 as ZIP wants it (PostgreSQL 15 has none of its own).
CREATE OR REPLACE FUNCTION sh_web.fn_stub_crc32(p_data bytea) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v_crc bigint := 4294967295;
  i integer;
  k integer;
BEGIN
  FOR i IN 0 .. length(p_data) - 1 LOOP
    v_crc := v_crc # get_byte(p_data, i);
    FOR k IN 1 .. 8 LOOP
      IF (v_crc & 1) = 1 THEN
        v_crc := (v_crc >> 1) # 3988292384;
      ELSE
        v_crc := v_crc >> 1;
      END IF;
    END LOOP;
  END LOOP;
  RETURN v_crc # 4294967295;
END;
$$;

-- A ZIP archive of stored (uncompressed) entries.
CREATE OR REPLACE FUNCTION sh_web.fn_stub_zip(p_names text[], p_contents bytea[]) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v_body bytea := ''::bytea;
  v_dir bytea := ''::bytea;
  v_count integer := coalesce(array_length(p_names, 1), 0);
  v_name bytea;
  v_data bytea;
  v_head bytea;
  i integer;
BEGIN
  FOR i IN 1 .. v_count LOOP
    v_name := convert_to(p_names[i], 'UTF8');
    v_data := p_contents[i];
    -- version 2.0, no flags, stored, 1 January 1980
    v_head := sh_web.fn_stub_le(20, 2) || sh_web.fn_stub_le(0, 2) || sh_web.fn_stub_le(0, 2)
           || sh_web.fn_stub_le(0, 2) || sh_web.fn_stub_le(33, 2) || sh_web.fn_stub_le(sh_web.fn_stub_crc32(v_data), 4)
           || sh_web.fn_stub_le(length(v_data), 4) || sh_web.fn_stub_le(length(v_data), 4)
           || sh_web.fn_stub_le(length(v_name), 2) || sh_web.fn_stub_le(0, 2);
    v_dir := v_dir || '\x504b0102'::bytea || sh_web.fn_stub_le(20, 2) || v_head
          || sh_web.fn_stub_le(0, 2) || sh_web.fn_stub_le(0, 2) || sh_web.fn_stub_le(0, 2) || sh_web.fn_stub_le(0, 4)
          || sh_web.fn_stub_le(length(v_body), 4) || v_name;
    v_body := v_body || '\x504b0304'::bytea || v_head || v_name || v_data;
  END LOOP;
  RETURN v_body || v_dir || '\x504b0506'::bytea || sh_web.fn_stub_le(0, 4)
      || sh_web.fn_stub_le(v_count, 2) || sh_web.fn_stub_le(v_count, 2)
      || sh_web.fn_stub_le(length(v_dir), 4) || sh_web.fn_stub_le(length(v_body), 4) || sh_web.fn_stub_le(0, 2);
END;
$$;

CREATE OR REPLACE FUNCTION sh_web.fn_stub_xml_text(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT replace(replace(replace(replace(coalesce(p_text, ''), '&', '&amp;'), '<', '&lt;'), '>', '&gt;'), '"', '&quot;');
$$;

-- The report document in the format asked for: a Word document for DOCX, an HTML page
-- (which Word also opens as DOC) for any other.
CREATE OR REPLACE FUNCTION sh_web.fn_stub_report_document(p_fmt text, p_lines text[]) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v_body text;
BEGIN
  IF p_fmt = 'docx' THEN
    SELECT string_agg('<w:p><w:r><w:t xml:space="preserve">' || sh_web.fn_stub_xml_text(l) || '</w:t></w:r></w:p>', ''
                      ORDER BY n)
    INTO v_body FROM unnest(p_lines) WITH ORDINALITY AS t (l, n);
    RETURN sh_web.fn_stub_zip(
      ARRAY['[Content_Types].xml', '_rels/.rels', 'word/document.xml'],
      ARRAY[convert_to(
              '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
              '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
              '<Default Extension="xml" ContentType="application/xml"/>'
              '<Override PartName="/word/document.xml" '
              'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
              '</Types>', 'UTF8'),
            convert_to(
              '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              '<Relationship Id="rId1" '
              'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
              'Target="word/document.xml"/></Relationships>', 'UTF8'),
            convert_to(
              '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
              || v_body || '</w:body></w:document>', 'UTF8')]);
  END IF;
  SELECT string_agg(CASE WHEN n = 1 THEN '<h1>' || sh_web.fn_stub_xml_text(l) || '</h1>'
                         ELSE '<p>' || sh_web.fn_stub_xml_text(l) || '</p>' END, '' ORDER BY n)
  INTO v_body FROM unnest(p_lines) WITH ORDINALITY AS t (l, n);
  RETURN convert_to('<!DOCTYPE html><html><head><meta charset="utf-8"><title>'
                    || sh_web.fn_stub_xml_text(p_lines[1]) || '</title></head><body>' || v_body || '</body></html>',
                    'UTF8');
END;
$$;

-- Builds an order's report unless its calculation is held: the document goes where the
-- web application serves it (under the order's id and the format it asked for) and the
-- order turns READY.
CREATE OR REPLACE FUNCTION sh_systems.fn_stub_report_build(p_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_order sh_systems.tbl_files_report_options_s;
  v_fmt text;
  v_content bytea;
  v_started timestamptz := clock_timestamp();
BEGIN
  SELECT * INTO v_order FROM sh_systems.tbl_files_report_options_s WHERE id = p_id AND oper_type <> 3;
  IF NOT FOUND OR v_order.status <> 'START'
     OR EXISTS (SELECT 1 FROM sh_computing.tbl_stub_calc_hold h WHERE h.id_calc = v_order.id_file) THEN
    RETURN;
  END IF;
  BEGIN
    v_fmt := lower(btrim((xpath('/model/fileFormat/text()', v_order.data::xml))[1]::text));
  EXCEPTION WHEN others THEN
    v_fmt := NULL;  -- no options, or a text that is no XML
  END;
  -- the client asks for DOCX when the order names no format
  v_fmt := coalesce(nullif(v_fmt, ''), 'docx');
  SELECT sh_web.fn_stub_report_document(v_fmt, ARRAY[
           'Отчёт о расчёте',
           'Расчёт: ' || f.name,
           'Вид отчёта: ' || coalesce(t.title, t.name_file_type, 'не указан'),
           'Отчёт: ' || coalesce(v_order.filename, ''),
           'Сформирован: ' || to_char(localtimestamp, 'DD.MM.YYYY HH24:MI:SS')])
  INTO v_content
  FROM sh_computing.tbl_kv_files f
  LEFT JOIN sh_computing.tbl_sys_file_types t ON t.id = v_order.id_file_type
  WHERE f.id = v_order.id_file;
  INSERT INTO sh_web.tbl_reports (id, fmt, name, content)
  VALUES (p_id::text, v_fmt, v_order.filename, v_content)
  ON CONFLICT (id, fmt) DO UPDATE SET name = excluded.name, content = excluded.content;
  PERFORM sh_systems.fn_files_report_options_status_u(
    p_id, 'READY', v_order.filename || '.' || v_fmt, length(v_content),
    ceil(extract(epoch FROM clock_timestamp() - v_started))::integer);
END;
$$;
