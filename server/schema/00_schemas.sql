-- The schemas of the central server that the client reaches. Each later file adds
-- the tables, views and functions of one schema.
CREATE SCHEMA IF NOT EXISTS sh_admin;
CREATE SCHEMA IF NOT EXISTS sh_systems;
CREATE SCHEMA IF NOT EXISTS sh_classes;
CREATE SCHEMA IF NOT EXISTS sh_computing;
CREATE SCHEMA IF NOT EXISTS sh_computing_integral;
CREATE SCHEMA IF NOT EXISTS sh_computing_zone;
CREATE SCHEMA IF NOT EXISTS sh_computing_crit_time_6m;
CREATE SCHEMA IF NOT EXISTS sh_computing_evac_time;
CREATE SCHEMA IF NOT EXISTS sh_computing_evac_time_multistream;
CREATE SCHEMA IF NOT EXISTS sh_computing_field;
CREATE SCHEMA IF NOT EXISTS sh_computing_field_test;
CREATE SCHEMA IF NOT EXISTS sh_computing_fds;
CREATE SCHEMA IF NOT EXISTS sh_computing_ete_it;
CREATE SCHEMA IF NOT EXISTS sh_computing_ete_it_part;
CREATE SCHEMA IF NOT EXISTS sh_computing_ete_is;
CREATE SCHEMA IF NOT EXISTS sh_computing_industrial_accident;
CREATE SCHEMA IF NOT EXISTS sh_knowledge_base;
CREATE SCHEMA IF NOT EXISTS sh_messages;
CREATE SCHEMA IF NOT EXISTS sh_service;
CREATE SCHEMA IF NOT EXISTS sh_cge;
CREATE SCHEMA IF NOT EXISTS sh_sfod;
CREATE SCHEMA IF NOT EXISTS sh_local_reports;
CREATE SCHEMA IF NOT EXISTS sh_db_cluster;
CREATE SCHEMA IF NOT EXISTS sh_test_db_speedmonitoring;
