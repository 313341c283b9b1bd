-- Demo data for ./run.sh. Users, folders and calculations come with the schemas
-- that hold them.
SELECT 1;
