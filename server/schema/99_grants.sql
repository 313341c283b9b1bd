-- The schema belongs to a role of its own; the client role the program connects as
-- (psql variable client_role) may use only the views, functions and tables the program
-- calls, so that a statement the central server refuses fails here too, and nobody
-- holding the shared client role reads another user's password hash.
SELECT set_config('kv.client_role', :'client_role', false);

-- Functions work on the private tables as the schema owner, with a search path nobody
-- else can change: the caller's temporary schema comes last, not first as when left out.
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT p.oid::regprocedure AS fn, p.proname
           FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
           WHERE n.nspname LIKE 'sh\_%' LOOP
    EXECUTE format('ALTER FUNCTION %s SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp', r.fn);
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', r.fn);
  END LOOP;
  FOR r IN SELECT nspname FROM pg_namespace WHERE nspname LIKE 'sh\_%' LOOP
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', r.nspname, current_setting('kv.client_role'));
  END LOOP;
END;
$$;

BEGIN;
-- name: schema-qualified; kind: SELECT, EXECUTE or a list of table rights
CREATE TEMPORARY TABLE kv_client_grants (name text, kind text) ON COMMIT DROP;
INSERT INTO kv_client_grants (name, kind) VALUES
  -- connection and query layer
  ('sh_classes.fn_sys_mt_date(text)', 'EXECUTE'),
  ('sh_systems.fn_kv_raise_error(text)', 'EXECUTE'),
  ('sh_systems.fn_kv_sys_error_log_i(text,text,text,text,text,text)', 'EXECUTE'),
  ('sh_test_db_speedmonitoring.fn_hard_statistics_iu(uuid,text,text,text,smallint,boolean,boolean,text,text,text,integer,integer,text,text)', 'EXECUTE'),
  ('sh_admin.vw_af_type_ff_access', 'SELECT'),
  ('sh_computing.fn_sys_file_types_s(uuid,text,text)', 'EXECUTE'),
  ('sh_sfod.fn_kv_label_tree_view_s(text)', 'EXECUTE'),
  ('sh_sfod.fn_kv_fod_by_label_s(text,text,boolean)', 'EXECUTE'),
  ('sh_systems.vw_kv_rudoded_client_binary', 'SELECT'),
  ('sh_systems.fn_sys_kv_binary_iu(uuid,text,text,text,bytea,text,boolean,text,integer)', 'EXECUTE'),
  ('sh_systems.fn_sys_kv_binary_d(uuid,integer)', 'EXECUTE'),
  -- pictures of the plan underlays, read through the view that checks the reader (98_checked_reads.sql)
  ('sh_systems.vw_kv_binary_c', 'SELECT'),
  ('sh_systems.fn_binary_iu(uuid,inet,uuid,text,bytea)', 'EXECUTE'),
  ('sh_systems.fn_binary_u(uuid,inet,uuid)', 'EXECUTE'),
  -- user options
  ('sh_systems.vw_kv_user_option_by_kvn', 'SELECT'),
  ('sh_systems.fn_kv_uo_setting_uuid(text)', 'EXECUTE'),
  ('sh_systems.fn_kv_uo_display(uuid,text,text)', 'EXECUTE'),
  ('sh_systems.fn_kv_options_reference(uuid,uuid)', 'EXECUTE'),
  ('sh_systems.fn_user_options_u(uuid,inet,uuid,text)', 'EXECUTE'),
  ('sh_systems.fn_sys_get_option_value(text,uuid)', 'EXECUTE'),
  ('sh_sfod.vw_kv_label_user_options', 'SELECT'),
  -- the users' files and folders, sharing, the queue
  ('sh_computing.vw_kv_files_c', 'SELECT'),
  ('sh_computing.fn_kv_files_session_user()', 'EXECUTE'),
  ('sh_computing.fn_kv_text_to_uuid(text)', 'EXECUTE'),
  ('sh_computing.fn_kv_files_folder_path(uuid)', 'EXECUTE'),
  ('sh_computing.fn_files_u(uuid,inet,uuid,integer,uuid,text)', 'EXECUTE'),
  ('sh_computing.fn_files_d(uuid,inet,text,uuid)', 'EXECUTE'),
  ('sh_computing.fnw_files_copy(uuid,inet,uuid,integer,uuid,text)', 'EXECUTE'),
  ('sh_computing.tbl_folders_c', 'SELECT'),
  ('sh_computing.fn_folders_i(uuid,inet,uuid,text)', 'EXECUTE'),
  ('sh_computing.fn_folders_u(uuid,inet,uuid,uuid,text)', 'EXECUTE'),
  ('sh_computing.vw_shared_files_user_c', 'SELECT'),
  ('sh_computing.vw_shared_files_user_list_c', 'SELECT'),
  ('sh_computing.vw_shared_files_c', 'SELECT'),
  ('sh_computing.fn_shared_files_i(uuid,uuid,inet,text,boolean)', 'EXECUTE'),
  ('sh_computing.fn_shared_files_u(uuid,inet,uuid,boolean)', 'EXECUTE'),
  ('sh_computing.fn_shared_files_d(uuid,uuid,inet,uuid)', 'EXECUTE'),
  ('sh_computing.vw_files_queue', 'SELECT'),
  ('sh_computing.fnw_files_get_counter_stat_s(uuid)', 'EXECUTE'),
  -- calculations: what the models' own functions call, event types, origins, reports
  ('sh_computing.fn_kv_calc_file_save(uuid,inet,uuid,uuid,text,integer)', 'EXECUTE'),
  ('sh_computing.fn_kv_calc_start(uuid,inet,uuid)', 'EXECUTE'),
  ('sh_computing.fn_kv_calc_file_copy(uuid,inet,uuid,uuid,text,integer)', 'EXECUTE'),
  ('sh_computing.fn_kv_calc_edit_begin(uuid,inet,uuid)', 'EXECUTE'),
  ('sh_computing.fn_kv_calc_edit_end(uuid,inet,uuid)', 'EXECUTE'),
  ('sh_computing.tbl_sys_calc_event_types', 'SELECT'),
  ('sh_computing.fn_sys_user_calc_files_i(uuid,uuid,uuid,uuid,smallint,smallint,text,text)', 'EXECUTE'),
  ('sh_computing.fn_sys_user_calc_files_hist_i(uuid,uuid,smallint,timestamp,timestamp,text)', 'EXECUTE'),
  ('sh_systems.tbl_files_report_options_c', 'SELECT'),
  ('sh_systems.fn_files_report_options_i(uuid,inet,uuid,text,text,text,uuid,text,boolean)', 'EXECUTE'),
  ('sh_systems.fn_files_report_options_d(uuid,inet,uuid)', 'EXECUTE'),
  ('sh_systems.fnw_files_report_options_s(uuid)', 'EXECUTE'),
  -- the integral and zone fire models (every function of the name: none is overloaded)
  ('sh_computing_integral.fnw_calcs_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_placements_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_embrasures_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_sys_calc_data_res_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_sys_calc_events_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_sys_calc_data_s', 'EXECUTE'),
  ('sh_computing_integral.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_integral.fnw_calcs_iu', 'EXECUTE'),
  ('sh_computing_integral.fnw_placement_iu', 'EXECUTE'),
  ('sh_computing_integral.fnw_embrasure_iu', 'EXECUTE'),
  ('sh_computing_integral.fnw_placement_subgroup_iu', 'EXECUTE'),
  ('sh_computing_integral.fn_calcs_find_error', 'EXECUTE'),
  ('sh_computing_integral.fn_calcs_start_u', 'EXECUTE'),
  ('sh_computing_integral.fn_calc_export_zone_to_intmodel_i', 'EXECUTE'),
  ('sh_computing_zone.fnw_calcs_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_placements_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_embrasures_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_sys_calc_data_res_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_sys_calc_events_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_sys_calc_data_s', 'EXECUTE'),
  ('sh_computing_zone.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_zone.fnw_calcs_iu', 'EXECUTE'),
  ('sh_computing_zone.fnw_placement_iu', 'EXECUTE'),
  ('sh_computing_zone.fnw_embrasure_iu', 'EXECUTE'),
  ('sh_computing_zone.fnw_placement_subgroup_iu', 'EXECUTE'),
  ('sh_computing_zone.fn_calcs_find_error', 'EXECUTE'),
  ('sh_computing_zone.fn_calcs_start_u', 'EXECUTE'),
  ('sh_computing_zone.fn_calc_import_from_intmodel_i', 'EXECUTE'),
  -- the room fire model; its loads query joins the catalogue's table itself
  ('sh_computing_crit_time_6m.vw_kv_calcs_c', 'SELECT'),
  ('sh_computing_crit_time_6m.tbl_calcs_c', 'SELECT'),
  ('sh_computing_crit_time_6m.tbl_calc_cs_c', 'SELECT'),
  ('sh_computing.tbl_combustible_substance_c', 'SELECT'),
  ('sh_computing.fn_kv_files_can_read', 'EXECUTE'),  -- called in the model's views
  ('sh_computing.fn_kv_readable', 'EXECUTE'), ('sh_computing.fn_kv_read_calc', 'EXECUTE'),  -- in the views
  ('sh_computing_crit_time_6m.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_crit_time_6m.fnw_calcs_iu', 'EXECUTE'),
  ('sh_computing_crit_time_6m.fnw_calc_cs_iu', 'EXECUTE'),
  ('sh_computing_crit_time_6m.fn_find_error', 'EXECUTE'),
  ('sh_computing_crit_time_6m.fn_calcs_start_u', 'EXECUTE'),
  -- the network evacuation models
  ('sh_computing_evac_time.tbl_calcs_c', 'SELECT'),
  ('sh_computing_evac_time.tbl_plots_c', 'SELECT'),
  ('sh_computing_evac_time.tbl_sys_result', 'SELECT'),
  ('sh_computing_evac_time.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_evac_time.fnw_calc_iu', 'EXECUTE'),
  ('sh_computing_evac_time.fnw_plots_iu', 'EXECUTE'),
  ('sh_computing_evac_time.fn_find_error', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.tbl_calcs_c', 'SELECT'),
  ('sh_computing_evac_time_multistream.tbl_plots_c', 'SELECT'),
  ('sh_computing_evac_time_multistream.fnw_sys_result_stream_s', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fnw_sys_result_stream_composition_s', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fnw_calc_iu', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fnw_plots_iu', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fn_find_error', 'EXECUTE'),
  -- starts and exports of the network models
  ('sh_computing_evac_time.fn_calc_evac_time', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fn_calc_evac_time', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fn_calc_export_to_multistream', 'EXECUTE'),
  ('sh_computing_evac_time.fn_calc_export_from_multistream', 'EXECUTE'),
  ('sh_computing_ete_it.fn_calc_export_from_et', 'EXECUTE'),
  ('sh_computing_ete_it.fn_calc_export_from_etms', 'EXECUTE'),
  ('sh_computing_ete_is.fn_calc_export_from_et', 'EXECUTE'),
  -- catalogues
  ('sh_computing.vw_combustible_substance_c', 'SELECT'),
  ('sh_computing.vw_combustible_substance_sd', 'SELECT'),
  ('sh_computing.fn_kv_combustible_substance_iu', 'EXECUTE'),
  ('sh_computing.fn_combustible_substance_i', 'EXECUTE'),
  ('sh_computing.fn_combustible_substance_u', 'EXECUTE'),
  ('sh_computing.fn_combustible_substance_d', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_base_mat_cs', 'SELECT'),
  ('sh_computing_evac_time.vw_sys_mobility_group', 'SELECT'),
  ('sh_computing_evac_time.tbl_sys_mobility_group', 'SELECT, INSERT, UPDATE, DELETE'),
  -- the knowledge base (every function of the name)
  ('sh_knowledge_base.vw_kv_sys_labels', 'SELECT'), ('sh_knowledge_base.vw_kv_label_for_tree_view', 'SELECT'),
  ('sh_knowledge_base.vw_kv_ev_c', 'SELECT'), ('sh_knowledge_base.vw_kv_ev_c_by_label', 'SELECT'),
  ('sh_knowledge_base.vw_kv_sys_label_to_ev', 'SELECT'), ('sh_knowledge_base.vw_kv_functions_c', 'SELECT'),
  ('sh_knowledge_base.vw_kv_func_c_by_label', 'SELECT'), ('sh_knowledge_base.vw_kv_sys_label_to_func', 'SELECT'),
  ('sh_knowledge_base.vw_kv_questions_c', 'SELECT'), ('sh_knowledge_base.vw_kv_qu_c_by_label', 'SELECT'),
  ('sh_knowledge_base.vw_kv_sys_label_to_qu', 'SELECT'), ('sh_knowledge_base.vw_kv_knowledge_c', 'SELECT'),
  ('sh_knowledge_base.vw_kv_kn_c_by_label', 'SELECT'), ('sh_knowledge_base.vw_kv_sys_label_to_kn', 'SELECT'),
  ('sh_knowledge_base.vw_kv_sys_s_report_part_fs', 'SELECT'), ('sh_knowledge_base.vw_kv_sys_s_doc', 'SELECT'),
  ('sh_knowledge_base.vw_kv_sys_s_doc_part_id_doc', 'SELECT'),
  ('sh_knowledge_base.vw_kv_sys_s_doc_part_id_report', 'SELECT'),
  ('sh_knowledge_base.vw_kv_file_values_c', 'SELECT'), ('sh_knowledge_base.vw_kv_values_c', 'SELECT'),
  ('sh_knowledge_base.fn_kb_setting_uuid', 'EXECUTE'), ('sh_knowledge_base.fn_kb_label_filter', 'EXECUTE'),
  ('sh_knowledge_base.fn_kb_raise_text', 'EXECUTE'), ('sh_knowledge_base.fn_kb_verified', 'EXECUTE'),
  ('sh_knowledge_base.fn_kb_eval', 'EXECUTE'),  -- called in the views
  ('sh_knowledge_base.fn_kv_sys_labels_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_labels_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_labels_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_label_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_for_treeview_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_for_treeview_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_ev_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_ev_iud', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_ev_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_func_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_func_iud', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_func_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_qu_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_qu_iud', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_qu_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_kn_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_label_to_kn_iud', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_label_to_kn_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_environment_variables_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_environment_variables_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_environment_variables_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_functions_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_functions_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_functions_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_questions_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_questions_u', 'EXECUTE'), ('sh_knowledge_base.fn_kv_questions_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_knowledge_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_knowledge_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_knowledge_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_s_doc_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_doc_u', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_s_doc_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_doc_part_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_sys_s_doc_part_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_doc_part_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_report_part_fs_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_report_part_fs_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_sys_s_report_part_fs_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_file_values_i', 'EXECUTE'), ('sh_knowledge_base.fn_kv_file_values_u', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_file_values_d', 'EXECUTE'), ('sh_knowledge_base.fn_kv_values_i', 'EXECUTE'),
  ('sh_knowledge_base.fn_kv_values_u', 'EXECUTE'), ('sh_knowledge_base.fn_kv_values_d', 'EXECUTE'),
  ('sh_knowledge_base.fn_sys_plpgsql_sel_without_error', 'EXECUTE'),
  ('sh_knowledge_base.fn_get_next_question', 'EXECUTE'), ('sh_knowledge_base.fn_quest_result_iu', 'EXECUTE'),
  ('sh_knowledge_base.fn_function_exec', 'EXECUTE'), ('sh_knowledge_base.fn_expertise_s', 'EXECUTE'),
  ('sh_knowledge_base.fn_config_iu', 'EXECUTE'), ('sh_knowledge_base.set_value_by_id', 'EXECUTE'),
  ('sh_knowledge_base.fn_del_value_by_id', 'EXECUTE'), ('sh_knowledge_base.get_value_by_id', 'EXECUTE'),
  -- the graphic catalogue
  ('sh_cge.vw_kv_interfaces', 'SELECT'), ('sh_cge.vw_cge', 'SELECT'), ('sh_cge.vw_kv_labels', 'SELECT'),
  ('sh_cge.vw_kv_label_tree_view', 'SELECT'), ('sh_cge.tbl_label_to_cge', 'SELECT'),
  ('sh_cge.fn_kv_cge_i', 'EXECUTE'), ('sh_cge.fn_kv_cge_u', 'EXECUTE'), ('sh_cge.fn_kv_cge_d', 'EXECUTE'),
  ('sh_cge.fn_kv_labels_i', 'EXECUTE'), ('sh_cge.fn_kv_labels_u', 'EXECUTE'), ('sh_cge.fn_kv_labels_d', 'EXECUTE'),
  ('sh_cge.fn_kv_label_to_label_iud', 'EXECUTE'), ('sh_cge.fn_kv_label_to_label_d', 'EXECUTE'),
  ('sh_cge.fn_kv_label_to_cge_i', 'EXECUTE'), ('sh_cge.fn_kv_label_to_cge_iud', 'EXECUTE'),
  ('sh_cge.fn_kv_label_to_cge_d', 'EXECUTE'),
  -- account, login, start-up, menu
  ('sh_admin.fn_kv_user_i_tc2(inet,text,text,text,text,text)', 'EXECUTE'),
  ('sh_admin.fn_kv_user_activate(text,text)', 'EXECUTE'),
  ('sh_admin.fn_kv_user_chng_pswd_send_mail(text)', 'EXECUTE'),
  ('sh_admin.fn_kv_user_chng_pswd_receve(text,text,text)', 'EXECUTE'),
  ('sh_admin.fn_user_info_html_s(uuid)', 'EXECUTE'),
  ('sh_admin.fnw_login(text,text,inet)', 'EXECUTE'),
  ('sh_admin.fnw_logout()', 'EXECUTE'),
  -- the session's bound user (called in the views)
  ('sh_systems.fn_kv_bound_user()', 'EXECUTE'),
  ('sh_systems.fn_kv_oper_user(uuid)', 'EXECUTE'),
  ('sh_systems.fn_kv_bound_has_ff(text)', 'EXECUTE'),
  ('sh_systems.fn_kv_key_touch()', 'EXECUTE'),
  ('sh_db_cluster.vw_sys_cluster_db_connects', 'SELECT'),
  ('sh_messages.vw_kv_msg_on_start', 'SELECT'),
  ('sh_messages.fn_kv_msg_set_reader(uuid,uuid)', 'EXECUTE'),
  -- messenger
  ('sh_messages.vw_kv_dialogs', 'SELECT'),
  ('sh_messages.vw_kv_dialogs_users', 'SELECT'),
  ('sh_messages.vw_kv_msg_my_not_read', 'SELECT'),
  ('sh_messages.vwkv_user_messages_by_dtrange', 'SELECT'),
  ('sh_messages.vw_kv_msg_my_by_dlg', 'SELECT'),
  ('sh_messages.fn_kv_dialog_tp1_i', 'EXECUTE'),
  ('sh_messages.fn_kv_dialog_tp1_accept_u', 'EXECUTE'),
  ('sh_messages.fn_kv_dialog_tp2_i', 'EXECUTE'),
  ('sh_messages.fn_kv_dialog_tp2_add_user_i', 'EXECUTE'),
  ('sh_messages.fn_kv_dialogs_users_tp2_d', 'EXECUTE'),
  ('sh_messages.fn_kv_dialog_tp1_d', 'EXECUTE'),
  ('sh_messages.fn_kv_dialog_tp2_d', 'EXECUTE'),
  ('sh_messages.fn_kv_msg_3_i', 'EXECUTE'),
  ('sh_admin.vw_user_c', 'SELECT'), ('sh_admin.tbl_sys_type_create_user', 'SELECT'),
  ('sh_admin.fn_kv_user_iu', 'EXECUTE'), ('sh_admin.fn_user_d', 'EXECUTE'),
  ('sh_admin.fn_admin_user_info_html_s', 'EXECUTE'), ('sh_systems.vw_kv_email_template', 'SELECT'),
  ('sh_systems.fn_kv_email_template_iu', 'EXECUTE'), ('sh_systems.fn_kv_email_template_d', 'EXECUTE'),
  ('sh_systems.fn_kv_email_log_s', 'EXECUTE'), ('sh_systems.vw_kv_email_log_by_date', 'SELECT'),
  ('sh_systems.vw_kv_email_log_by_user', 'SELECT'), ('sh_systems.vw_kv_email_log_by_template', 'SELECT'),
  ('sh_systems.vw_kv_macros', 'SELECT'), ('sh_systems.vw_kv_email_template_files', 'SELECT'),
  ('sh_systems.fn_kv_email_log_i_ls', 'EXECUTE'),
  -- stored queries: their rows, the new row's number
  ('sh_local_reports.tbl_queries', 'SELECT, INSERT, UPDATE, DELETE'),
  ('SEQUENCE sh_local_reports.tbl_queries_id_seq', 'USAGE, SELECT'),
  -- the developers' viewers and the individual-flow model's status and stamps, through the
  -- views and functions that check the reader (98_checked_reads.sql), never the tables
  ('sh_computing_ete_it.vw_kv_calc_state', 'SELECT'), ('sh_computing_ete_it.vw_kv_plot_outlines', 'SELECT'),
  ('sh_computing_field.vw_kv_viewer_calcs', 'SELECT'), ('sh_computing_field_test.vw_kv_cell_quantities', 'SELECT'),
  ('sh_computing_ete_it_part.fn_kv_people_data_s(uuid)', 'EXECUTE'),
  ('sh_computing_field_test.fn_kv_cell_axis_s(uuid,text)', 'EXECUTE'),
  ('sh_computing_field_test.fn_kv_cells_s(uuid)', 'EXECUTE'),
  -- the field-model drawing (77_field_drawing.sql): views and writes, not its tables
  ('sh_computing_field.vw_kv_layer_group', 'SELECT'), ('sh_computing_field.fn_kv_layer_group_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_rooms', 'SELECT'), ('sh_computing_field.fn_kv_rooms_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_embrasure', 'SELECT'), ('sh_computing_field.fn_kv_embrasure_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_layer_group', 'SELECT'), ('sh_computing_fds.fn_kv_layer_group_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_rooms', 'SELECT'), ('sh_computing_fds.fn_kv_rooms_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_embrasure', 'SELECT'), ('sh_computing_fds.fn_kv_embrasure_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_calc_labels', 'SELECT'), ('sh_computing_field.fn_kv_calc_labels_iu', 'EXECUTE'),
  ('sh_computing_field.fn_kv_calc_clear_d', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_calc_labels', 'SELECT'), ('sh_computing_fds.fn_kv_calc_labels_iu', 'EXECUTE'),
  ('sh_computing_fds.fn_kv_calc_clear_d', 'EXECUTE'),
  -- field-model volumes: obstacles, removed volumes, ventilation (81_field_volumes.sql)
  ('sh_computing_field.vw_kv_obstacles', 'SELECT'), ('sh_computing_field.fn_kv_obstacles_c_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_removed_volumes', 'SELECT'), ('sh_computing_field.fn_kv_removed_volumes_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_ventilation', 'SELECT'), ('sh_computing_field.fn_kv_ventilation_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_obstacles', 'SELECT'), ('sh_computing_fds.fn_kv_obstacles_c_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_removed_volumes', 'SELECT'), ('sh_computing_fds.fn_kv_removed_volumes_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_ventilation', 'SELECT'), ('sh_computing_fds.fn_kv_ventilation_iu', 'EXECUTE'),
  -- field-model detectors, measurement sections and the fire plane (82_field_sensors.sql)
  ('sh_computing_field.vw_kv_sensors', 'SELECT'), ('sh_computing_field.fn_kv_sensors_iu', 'EXECUTE'),
  ('sh_computing_field.vw_kv_plots', 'SELECT'), ('sh_computing_field.fn_kv_plots_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_sensors', 'SELECT'), ('sh_computing_fds.fn_kv_sensors_iu', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_plots', 'SELECT'), ('sh_computing_fds.fn_kv_plots_iu', 'EXECUTE'),
  -- field-model underlays (83_field_underlays.sql)
  ('sh_computing_field.vw_kv_calc_imgs_without_bin', 'SELECT'), ('sh_computing_field.vw_kv_calc_imgs_with_bin', 'SELECT'),
  ('sh_computing_field.fn_kv_calc_imgs_i', 'EXECUTE'), ('sh_computing_field.fn_kv_calc_imgs_u', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_calc_imgs_without_bin', 'SELECT'), ('sh_computing_fds.vw_kv_calc_imgs_with_bin', 'SELECT'),
  ('sh_computing_fds.fn_kv_calc_imgs_i', 'EXECUTE'), ('sh_computing_fds.fn_kv_calc_imgs_u', 'EXECUTE'),
  -- the 3D model: read through views, uploaded by COPY into the upload's columns only
  ('sh_computing_field.vw_kv_vertex', 'SELECT'), ('sh_computing_field.vw_kv_triangle', 'SELECT'),
  ('sh_computing_field.vw_kv_faces', 'SELECT'), ('sh_computing_field.vw_kv_faces_vertices', 'SELECT'),
  ('sh_computing_field.tbl_vertex_c', 'INSERT (id, x, y, z, i_id)'),
  ('sh_computing_field.tbl_triangle_c', 'INSERT (id, i_id, id_faces, id_vertex1, id_vertex2, id_vertex3, id_triangle_type)'),
  ('sh_computing_field.tbl_faces_c', 'INSERT (id, i_id, id_triangle_types, vertex_count)'),
  ('sh_computing_field.tbl_faces_vertices_c', 'INSERT (id_faces, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_vertex', 'SELECT'), ('sh_computing_fds.vw_kv_triangle', 'SELECT'),
  ('sh_computing_fds.vw_kv_faces', 'SELECT'), ('sh_computing_fds.vw_kv_faces_vertices', 'SELECT'),
  ('sh_computing_fds.tbl_vertex_c', 'INSERT (id, x, y, z, i_id)'),
  ('sh_computing_fds.tbl_triangle_c', 'INSERT (id, i_id, id_faces, id_vertex1, id_vertex2, id_vertex3, id_triangle_type)'),
  ('sh_computing_fds.tbl_faces_c', 'INSERT (id, i_id, id_triangle_types, vertex_count)'),
  ('sh_computing_fds.tbl_faces_vertices_c', 'INSERT (id_faces, id_vertex, ordinal_number)'),
  -- links of the drawing's objects to the primitives: views to read, upload columns to COPY into
  ('sh_computing_field.vw_kv_rooms_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_rooms_vertices_2d_c', 'INSERT (id_room, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_rooms_triangles', 'SELECT'), ('sh_computing_field.tbl_rooms_triangles_c', 'INSERT (id_room, id_triangle)'),
  ('sh_computing_field.vw_kv_rooms_faces', 'SELECT'), ('sh_computing_field.tbl_rooms_faces_c', 'INSERT (id_room, id_face)'),
  ('sh_computing_field.vw_kv_embrasures_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_embrasures_vertices_2d_c', 'INSERT (id_embrasure, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_embrasure_triangles', 'SELECT'), ('sh_computing_field.tbl_embrasure_triangles_c', 'INSERT (id_embrasure, id_triangle)'),
  ('sh_computing_field.vw_kv_embrasure_faces', 'SELECT'), ('sh_computing_field.tbl_embrasure_faces_c', 'INSERT (id_embrasure, id_face)'),
  ('sh_computing_field.vw_kv_removed_volume_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_removed_volume_vertices_2d_c', 'INSERT (id_removed_volume, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_plot_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_plot_vertices_2d_c', 'INSERT (id_plot, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_plots_triangles', 'SELECT'), ('sh_computing_field.tbl_plots_triangles_c', 'INSERT (id_plot, id_triangle)'),
  ('sh_computing_field.vw_kv_plots_faces', 'SELECT'), ('sh_computing_field.tbl_plots_faces_c', 'INSERT (id_plot, id_face)'),
  ('sh_computing_field.vw_kv_ventilation_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_ventilation_vertices_2d_c', 'INSERT (id_ventilation, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_ventilation_triangles', 'SELECT'), ('sh_computing_field.tbl_ventilation_triangles_c', 'INSERT (id_ventilation, id_triangle)'),
  ('sh_computing_field.vw_kv_ventilation_faces', 'SELECT'), ('sh_computing_field.tbl_ventilation_faces_c', 'INSERT (id_ventilation, id_face, id_half_space_point)'),
  ('sh_computing_field.vw_kv_obstacles_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_obstacles_vertices_2d_c', 'INSERT (id_obstacle, id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_obstacles_triangles', 'SELECT'), ('sh_computing_field.tbl_obstacles_triangles_c', 'INSERT (id_obstacle, id_triangle)'),
  ('sh_computing_field.vw_kv_obstacles_faces', 'SELECT'), ('sh_computing_field.tbl_obstacles_faces_c', 'INSERT (id_obstacle, id_face)'),
  ('sh_computing_field.vw_kv_fire_vertices_2d', 'SELECT'), ('sh_computing_field.tbl_fire_vertices_2d_c', 'INSERT (id_vertex, ordinal_number)'),
  ('sh_computing_field.vw_kv_fire_triangles', 'SELECT'), ('sh_computing_field.tbl_fire_triangles_c', 'INSERT (id_triangle)'),
  ('sh_computing_field.vw_kv_free_volume_triangles', 'SELECT'), ('sh_computing_field.tbl_free_volume_triangles_c', 'INSERT (id_triangle)'),
  ('sh_computing_fds.vw_kv_rooms_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_rooms_vertices_2d_c', 'INSERT (id_room, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_rooms_triangles', 'SELECT'), ('sh_computing_fds.tbl_rooms_triangles_c', 'INSERT (id_room, id_triangle)'),
  ('sh_computing_fds.vw_kv_rooms_faces', 'SELECT'), ('sh_computing_fds.tbl_rooms_faces_c', 'INSERT (id_room, id_face)'),
  ('sh_computing_fds.vw_kv_embrasures_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_embrasures_vertices_2d_c', 'INSERT (id_embrasure, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_embrasure_triangles', 'SELECT'), ('sh_computing_fds.tbl_embrasure_triangles_c', 'INSERT (id_embrasure, id_triangle)'),
  ('sh_computing_fds.vw_kv_embrasure_faces', 'SELECT'), ('sh_computing_fds.tbl_embrasure_faces_c', 'INSERT (id_embrasure, id_face)'),
  ('sh_computing_fds.vw_kv_removed_volume_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_removed_volume_vertices_2d_c', 'INSERT (id_removed_volume, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_plot_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_plot_vertices_2d_c', 'INSERT (id_plot, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_plots_triangles', 'SELECT'), ('sh_computing_fds.tbl_plots_triangles_c', 'INSERT (id_plot, id_triangle)'),
  ('sh_computing_fds.vw_kv_plots_faces', 'SELECT'), ('sh_computing_fds.tbl_plots_faces_c', 'INSERT (id_plot, id_face)'),
  ('sh_computing_fds.vw_kv_ventilation_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_ventilation_vertices_2d_c', 'INSERT (id_ventilation, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_ventilation_triangles', 'SELECT'), ('sh_computing_fds.tbl_ventilation_triangles_c', 'INSERT (id_ventilation, id_triangle)'),
  ('sh_computing_fds.vw_kv_ventilation_faces', 'SELECT'), ('sh_computing_fds.tbl_ventilation_faces_c', 'INSERT (id_ventilation, id_face, id_half_space_point)'),
  ('sh_computing_fds.vw_kv_obstacles_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_obstacles_vertices_2d_c', 'INSERT (id_obstacle, id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_obstacles_triangles', 'SELECT'), ('sh_computing_fds.tbl_obstacles_triangles_c', 'INSERT (id_obstacle, id_triangle)'),
  ('sh_computing_fds.vw_kv_obstacles_faces', 'SELECT'), ('sh_computing_fds.tbl_obstacles_faces_c', 'INSERT (id_obstacle, id_face)'),
  ('sh_computing_fds.vw_kv_fire_vertices_2d', 'SELECT'), ('sh_computing_fds.tbl_fire_vertices_2d_c', 'INSERT (id_vertex, ordinal_number)'),
  ('sh_computing_fds.vw_kv_fire_triangles', 'SELECT'), ('sh_computing_fds.tbl_fire_triangles_c', 'INSERT (id_triangle)'),
  ('sh_computing_fds.vw_kv_free_volume_triangles', 'SELECT'), ('sh_computing_fds.tbl_free_volume_triangles_c', 'INSERT (id_triangle)'),
  -- the field-model calculation row, its versions and start (89_field_calc.sql)
  ('sh_computing_field.vw_kv_calcs', 'SELECT'), ('sh_computing_field.vw_kv_calcs_tids', 'SELECT'),
  ('sh_computing_field.fn_kv_calcs_iu', 'EXECUTE'), ('sh_computing_field.fn_kv_create_tid', 'EXECUTE'),
  ('sh_computing_field.fn_calcs_start_u', 'EXECUTE'),
  ('sh_computing_fds.vw_kv_calcs', 'SELECT'), ('sh_computing_fds.vw_kv_calcs_tids', 'SELECT'),
  ('sh_computing_fds.fn_kv_calcs_iu', 'EXECUTE'), ('sh_computing_fds.fn_kv_create_tid', 'EXECUTE'),
  ('sh_computing_fds.fn_calcs_start_u', 'EXECUTE'),
  ('sh_computing_fds.fn_calc_export_from_field', 'EXECUTE'),
  -- field-model results and the computational grid (90_field_results.sql)
  ('sh_computing_field.vw_kv_calc_data', 'SELECT'), ('sh_computing_field.vw_kv_sys_calc_data_res', 'SELECT'),
  ('sh_computing_field.vw_kv_sys_calc_events', 'SELECT'), ('sh_computing_field.vw_kv_sys_grid_c', 'SELECT'),
  ('sh_computing_field.tbl_sys_grid_rectangle_c', 'SELECT'), ('sh_computing_field.tbl_sys_grid_line_segment_c', 'SELECT'),
  ('sh_computing_fds.vw_kv_calc_data', 'SELECT'), ('sh_computing_fds.vw_kv_sys_calc_data_res', 'SELECT'),
  ('sh_computing_fds.vw_kv_sys_calc_events', 'SELECT'), ('sh_computing_fds.vw_kv_sys_grid_c', 'SELECT'),
  ('sh_computing_fds.tbl_sys_grid_rectangle_c', 'SELECT'), ('sh_computing_fds.tbl_sys_grid_line_segment_c', 'SELECT'),
  -- the field-model result video (91_field_video.sql)
  ('sh_computing_field.fn_kv_restart_video(uuid,uuid)', 'EXECUTE'),
  ('sh_computing_field.fn_kv_sys_video_cells_s', 'EXECUTE'),
  ('sh_computing_field.fn_kv_video_file_i(uuid)', 'EXECUTE'),
  ('sh_computing_field.fn_kv_sys_video_cells_data_ranges_s', 'EXECUTE'),
  ('sh_computing_field.tbl_sys_ranges_temperature', 'SELECT'), ('sh_computing_field.tbl_sys_ranges_o2', 'SELECT'),
  ('sh_computing_field.tbl_sys_ranges_co2', 'SELECT'), ('sh_computing_field.tbl_sys_ranges_co', 'SELECT'),
  ('sh_computing_field.tbl_sys_ranges_hcl', 'SELECT'), ('sh_computing_field.tbl_sys_ranges_dm', 'SELECT'),
  ('sh_computing_field.tbl_sys_ranges_v', 'SELECT'), ('sh_computing_field.tbl_sys_video_cells_data_fire', 'SELECT'),
  -- the FDS calculation, its exports and start (92_fds_model.sql)
  ('sh_computing_field.fn_calc_export_from_fds', 'EXECUTE'),
  -- the FDS results written by the client's import (93_fds_results.sql)
  ('sh_computing_fds.tbl_fds_calc_data', 'INSERT (id_calc, id_plot, fire_time_second, temperature, o2, co2, co, hcl, dm)'),
  ('sh_computing_fds.tbl_sys_calc_data_res', 'INSERT (id_calc, id_plot, dff_name, fire_time_sec, danger_factor_value)'),
  ('sh_computing_fds.fn_sys_calcs_set_status(uuid,integer,inet)', 'EXECUTE'),
  -- individual-flow floors, their pictures and markers (85_eteit_floors.sql)
  ('sh_computing_ete_it.tbl_calc_floors_imgs_c',
   'INSERT (id, id_calc, id_floor, pos_x, pos_y, pos_z, size_x, size_y, angle_x, angle_y, angle_z, name, always_draw, bin, ext)'),
  ('sh_computing_ete_it.tbl_calc_imgs_floors_links_c', 'INSERT (oper_id_user, id_calc, id_imgs, id_floor)'),
  ('sh_computing_ete_it.vw_kv_floors_c', 'SELECT'), ('sh_computing_ete_it.fn_kv_floors_iu', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_floors_d', 'EXECUTE'),
  ('sh_computing_ete_it.vw_calc_floors_imgs_c', 'SELECT'), ('sh_computing_ete_it.vw_calc_floors_imgs_c_bin', 'SELECT'),
  ('sh_computing_ete_it.fn_kv_floors_imgs_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_floors_imgs_d', 'EXECUTE'),
  ('sh_computing_ete_it.vw_calc_floors_markers_c', 'SELECT'),
  ('sh_computing_ete_it.fn_kv_calc_floors_markers_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_calc_floors_markers_d', 'EXECUTE'),
  -- the rescue model (78_rescue.sql): views and writes, not its tables
  ('sh_computing_ete_it.vw_kv_plot_salvations', 'SELECT'), ('sh_computing_ete_it.fn_kv_plot_salvations_iu', 'EXECUTE'),
  ('sh_computing_ete_it.vw_kv_track_salvations', 'SELECT'), ('sh_computing_ete_it.fn_kv_track_salvations_iu', 'EXECUTE'),
  ('sh_computing_ete_it.vw_kv_no_mobile_peoples', 'SELECT'), ('sh_computing_ete_it.fn_kv_no_mobile_peoples_iu', 'EXECUTE'),
  ('sh_computing_ete_it.vw_kv_staffs', 'SELECT'), ('sh_computing_ete_it.fn_kv_staffs_iu', 'EXECUTE'),
  ('sh_computing_ete_it.vw_kv_sys_salvation_people_results', 'SELECT'),
  ('sh_computing_ete_it.fn_kv_calc_before_iu', 'EXECUTE'),
  -- the individual-flow model's storage (86_eteit_model.sql): views, writes and COPY targets
  ('sh_computing_ete_it.vw_kv_calcs_c', 'SELECT'), ('sh_computing_ete_it.vw_kv_plots_c', 'SELECT'),
  ('sh_computing_ete_it.vw_kv_plots_links_c', 'SELECT'), ('sh_computing_ete_it.vw_kv_people_c', 'SELECT'),
  ('sh_computing_ete_it.vw_kv_sys_people', 'SELECT'), ('sh_computing_ete_it.vw_kv_sys_died_crowd', 'SELECT'),
  ('sh_computing_ete_it.fn_kv_people_result_s', 'EXECUTE'),
  ('sh_computing_ete_it.tbl_plots_c',
   'INSERT (id_calc, oper_id_user, oper_ip, id, type_plot, number, people_count, width, length, t0, a, c, id_typical_pp, '
   'id_mobility_group, people_projection, i_id, v1_x, v1_y, v1_z, v2_x, v2_y, v2_z, v3_x, v3_y, v3_z, v4_x, v4_y, v4_z, '
   'facet, is_facet_blocked, offset_of_exit_pointer, id_floor, i_id_floor, ladder_height, ladder_length, t_z, '
   'set_peoples_manually)'),
  ('sh_computing_ete_it.tbl_plots_links_c',
   'INSERT (id_calc, oper_id_user, oper_ip, id, id_plot_from, id_plot_to, l_j, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, '
   'i_id_plot_from, i_id_plot_to, b_min, b_min_manually, b_face_index_from, b_face_index_to, b_pos_from, b_pos_to)'),
  ('sh_computing_ete_it.tbl_people_c',
   'INSERT (id_calc, oper_id_user, oper_ip, id, id_plot, x, name, a, c, id_typical_pp, id_mobility_group, '
   'people_projection, i_id, i_id_plot, x_auto_calc, t0)'),
  ('sh_computing_ete_it.fn_kv_calc_after_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_od_u', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_calc_clear_d', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_calcs_iu', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_plots_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_plots_d', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_plots_links_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_plots_links_d', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_people_iu', 'EXECUTE'), ('sh_computing_ete_it.fn_kv_people_d', 'EXECUTE'),
  ('sh_computing_ete_it_tst.fn_create_tid', 'EXECUTE'), ('sh_computing_ete_it_tst.vw_calcs_tids', 'SELECT'),
  ('sh_computing_ete_it_tst.fn_kv_tid', 'EXECUTE'), ('sh_computing_ete_it_tst.fn_kv_tid_time', 'EXECUTE'),  -- in the views
  -- the individual-flow model's start, stand-in computation and export (87_eteit_start.sql)
  ('sh_computing_ete_it.fn_calcs_start_u', 'EXECUTE'),
  ('sh_computing_evac_time.fn_calc_export_from_ete_it', 'EXECUTE'),
  ('sh_computing_evac_time_multistream.fn_calc_export_from_ete_it', 'EXECUTE'),
  -- the typical people projections catalogue (88_eteit_projections.sql)
  ('sh_computing_ete_it.vw_typical_people_projections_c', 'SELECT'),
  ('sh_computing_ete_it.vw_typical_people_projections_sd', 'SELECT'),
  ('sh_computing_ete_it.fn_kv_typical_people_projections_iu', 'EXECUTE'),
  ('sh_computing_ete_it.fn_kv_typical_people_projections_d', 'EXECUTE'),
  -- industrial-risk calculations (84_industrial_model.sql): views and writes, never a _s table
  ('sh_computing_industrial_accident.tbl_calcs_c', 'SELECT'), ('sh_computing_industrial_accident.tbl_calcs_c', 'UPDATE (legend)'),
  ('sh_computing_industrial_accident.tbl_objects_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_objects_c', 'SELECT'), ('sh_computing_industrial_accident.vw_object_points_c', 'SELECT'),
  ('sh_computing_industrial_accident.tbl_combustible_instance_c', 'SELECT'), ('sh_computing_industrial_accident.vw_combustible_instance_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_calc_cs_c', 'SELECT'), ('sh_computing_industrial_accident.tbl_equipment_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_equipment_c', 'SELECT'), ('sh_computing_industrial_accident.tbl_situations_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_situations_c', 'SELECT'), ('sh_computing_industrial_accident.vw_calc_imgs_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_fire_risk_c', 'SELECT'), ('sh_computing_industrial_accident.vw_positions_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_position_objects_c', 'SELECT'), ('sh_computing_industrial_accident.vw_calc_literature_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_calc_activites_c', 'SELECT'), ('sh_computing_industrial_accident.tbl_acceptable_probability_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_acceptable_probability_c', 'SELECT'), ('sh_computing_industrial_accident.vw_kv_sys_damage_probability', 'SELECT'),
  ('sh_computing_industrial_accident.vw_including_objects_c', 'SELECT'), ('sh_computing_industrial_accident.vw_object_distances_c', 'SELECT'),
  ('sh_computing_industrial_accident.fnw_calcs_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_calc_clear_d', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_objects_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fvw_object_points_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_combustible_instance_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_calc_cs_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_equipment_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_situations_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_calc_imgs_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_fire_risk_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_positions_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_position_objects_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_calc_literature_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fnw_calc_activites_iu', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_acceptable_probability_iu', 'EXECUTE'), ('sh_computing_industrial_accident.fn_rl_including_objects_part_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_objects_distances_u', 'EXECUTE'), ('sh_computing_industrial_accident.fn_calcs_start_u', 'EXECUTE'),
  -- industrial-risk catalogues (79_industrial_catalogues.sql): views and writes, not tables
  ('sh_computing_industrial_accident.vw_underlayer_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_literature_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_activity', 'SELECT'),
  ('sh_computing_industrial_accident.fnw_underlayer_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_underlayer_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_underlayer_d', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_literature_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_literature_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_literature_d', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_activity_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_rl_activity_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fn_activity_d', 'EXECUTE'),
  -- industrial-risk substances and classifier (80_industrial_substances.sql)
  ('sh_computing_industrial_accident.vw_cs_gas_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_cs_liquid_c', 'SELECT'),
  ('sh_computing_industrial_accident.vw_cs_liquefied_gas_c', 'SELECT'),
  ('sh_computing_industrial_accident.fnw_cs_gas_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_gas_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_gas_d', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquid_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquid_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquid_d', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquefied_gas_i', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquefied_gas_u', 'EXECUTE'),
  ('sh_computing_industrial_accident.fnw_cs_liquefied_gas_d', 'EXECUTE'),
  -- the classifier's entries are read from their table itself
  ('sh_computing_industrial_accident.tbl_sys_equipment_description', 'SELECT'),
  ('sh_computing_industrial_accident.vw_kv_sys_model_situations', 'SELECT'),
  -- the administrator's views run their functions as the caller
  ('sh_admin.fn_kv_user_c_s', 'EXECUTE'), ('sh_systems.fn_kv_email_template_s', 'EXECUTE'),
  ('sh_systems.fn_kv_email_template_files_s', 'EXECUTE'), ('sh_systems.fn_kv_macros_s', 'EXECUTE'),
  ('sh_systems.fn_kv_email_log_by_date_s', 'EXECUTE'), ('sh_systems.fn_kv_email_log_by_user_s', 'EXECUTE'),
  ('sh_systems.fn_kv_email_log_by_template_s', 'EXECUTE'),
  ('sh_systems.fnw_sys_menu_s(uuid)', 'EXECUTE'),
  -- partner programme
  ('sh_service.vw_kv_promo_contract', 'SELECT'), ('sh_service.vw_kv_promo_contract_create_init_data', 'SELECT'),
  ('sh_service.vw_kv_my_promo_contract_users', 'SELECT'), ('sh_service.vw_kv_promo_contract_amounts', 'SELECT'),
  ('sh_service.vw_kv_promo_contract_date_range', 'SELECT'), ('sh_service.vw_kv_promo_contract_templates', 'SELECT'),
  ('sh_service.vw_kv_promo_app1', 'SELECT'), ('sh_service.vw_kv_promo_app2', 'SELECT'),
  ('sh_service.vw_kv_promo_app2_sum', 'SELECT'), ('sh_service.vw_kv_promo_app3', 'SELECT'),
  ('sh_service.vw_kv_promo_app3_sum', 'SELECT'), ('sh_service.vw_kv_promo_contract_bin', 'SELECT'),
  ('sh_service.vw_kv_promo_contract_amounts_with_date', 'SELECT'),
  ('sh_service.fn_kv_promo_contract_i', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_u', 'EXECUTE'),
  ('sh_service.fn_kv_promo_contract_d', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_bin_i', 'EXECUTE'),
  ('sh_service.fn_kv_promo_contract_bin_u', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_bin_d', 'EXECUTE'),
  ('sh_service.fn_kv_promo_contract_buh_u', 'EXECUTE'),
  -- the partner views run their functions as the caller
  ('sh_service.fn_kv_promo_contract_s', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_create_init_data_s', 'EXECUTE'),
  ('sh_service.fn_kv_my_promo_contract_users_s', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_amounts_s', 'EXECUTE'),
  ('sh_service.fn_kv_promo_contract_date_range_s', 'EXECUTE'), ('sh_service.fn_kv_promo_app1_s', 'EXECUTE'),
  ('sh_service.fn_kv_promo_app2_s', 'EXECUTE'), ('sh_service.fn_kv_promo_app3_s', 'EXECUTE'),
  ('sh_service.fn_kv_promo_contract_amounts_with_date_s', 'EXECUTE'), ('sh_service.fn_kv_promo_contract_bin_s', 'EXECUTE'),
  ('sh_service.fn_kv_promo_session_contract', 'EXECUTE'), ('sh_systems.fn_kv_uo_setting_uuid', 'EXECUTE');

DO $$
DECLARE
  r record;
  v_client text := current_setting('kv.client_role');
BEGIN
  FOR r IN SELECT name, kind FROM kv_client_grants LOOP
    IF r.kind <> 'EXECUTE' THEN
      EXECUTE format('GRANT %s ON %s TO %I', r.kind, r.name, v_client);
    ELSIF position('(' IN r.name) > 0 THEN
      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', r.name::regprocedure, v_client);
    ELSE
      -- a function named without its arguments: every one of that name
      EXECUTE (SELECT string_agg(format('GRANT EXECUTE ON FUNCTION %s TO %I', p.oid::regprocedure, v_client), '; ')
               FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname = split_part(r.name, '.', 1) AND p.proname = split_part(r.name, '.', 2));
    END IF;
  END LOOP;
END;
$$;
-- the expert-system kinds: every view and function of their schemas, the helpers their
-- views call and the export (73_expert_calcs.sql)
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT format('GRANT SELECT ON %I.%I TO %I', schemaname, viewname, current_setting('kv.client_role')) AS g
           FROM pg_views WHERE schemaname LIKE 'sh\_computing\_es\_%'
           UNION ALL
           SELECT format('GRANT EXECUTE ON FUNCTION %s TO %I', p.oid::regprocedure, current_setting('kv.client_role'))
           FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
           WHERE n.nspname LIKE 'sh\_computing\_es\_%'
              OR (n.nspname = 'sh_computing' AND p.proname IN ('fn_kv_es_ctx_calc', 'fn_kv_es_ctx_tid'))
              OR (n.nspname = 'sh_knowledge_base' AND p.proname = 'fn_kv_export_es') LOOP
    EXECUTE r.g;
  END LOOP;
END;
$$;
COMMIT;
